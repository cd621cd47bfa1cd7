// The launcher window as the X server and the window manager see it, read with xprop: which
// top-level window is the launcher's, whether it is iconified or maximised, and which process
// owns it. These are the facts a player sees, whatever the page or WebDriver believe.
import { execFileSync, spawn } from 'node:child_process';
import { invoke, until } from './window.mjs';

function xprop(display, args) {
  try {
    return execFileSync('xprop', ['-display', display, ...args], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
  } catch {
    return ''; // a window that went away while we asked
  }
}

// The managed top-level windows titled `title` (the window manager's client list).
export function windowsTitled(display, title) {
  const list = xprop(display, ['-root', '_NET_CLIENT_LIST']).match(/0x[0-9a-f]+/g) ?? [];
  return list.filter((id) => {
    const name = xprop(display, ['-id', id, '_NET_WM_NAME']).match(/= "(.*)"$/m);
    return name && name[1] === title;
  });
}

// State of one window: `iconic` (WM_STATE Iconic, the window manager's iconify), `hidden` and
// `maximized` (both axes) from _NET_WM_STATE, and the owner's `pid`.
export function windowState(display, id) {
  const out = xprop(display, ['-id', id, 'WM_STATE', '_NET_WM_STATE', '_NET_WM_PID']);
  const netState = out.match(/^_NET_WM_STATE\(ATOM\) = (.*)$/m)?.[1] ?? '';
  const pid = out.match(/^_NET_WM_PID\(CARDINAL\) = (\d+)$/m)?.[1];
  return {
    iconic: /window state: Iconic/.test(out),
    hidden: netState.includes('_NET_WM_STATE_HIDDEN'),
    maximized: netState.includes('_NET_WM_STATE_MAXIMIZED_VERT') && netState.includes('_NET_WM_STATE_MAXIMIZED_HORZ'),
    pid: pid ? Number(pid) : null,
  };
}

// The geometry of a window on the screen, frame-free (the launcher has none).
export function windowGeometry(display, id) {
  const out = execFileSync('xwininfo', ['-display', display, '-id', id], { encoding: 'utf8' });
  const num = (label) => Number(out.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1]);
  return { x: num('Absolute upper-left X'), y: num('Absolute upper-left Y'), width: num('Width'), height: num('Height') };
}

// Geometry and state in one look, with whether X shows the window (`viewable`: it and its
// parents are mapped); null once it is gone.
function windowLook(display, id) {
  let out;
  try {
    out = execFileSync('xwininfo', ['-display', display, '-id', id], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
  } catch {
    return null; // gone
  }
  const num = (label) => Number(out.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1]);
  const { iconic, maximized } = windowState(display, id);
  return {
    x: num('Absolute upper-left X'),
    y: num('Absolute upper-left Y'),
    width: num('Width'),
    height: num('Height'),
    viewable: /Map State:\s+IsViewable/.test(out),
    iconic,
    maximized,
  };
}

// Resolves once the page has drawn two frames and had an idle moment: every input event and
// layout change before this call has been handled by then.
export function pageIdle(session) {
  return session.executeAsyncScript(
    `const done = arguments[0];
     const idle = (f) => (window.requestIdleCallback ? requestIdleCallback(f, { timeout: 1000 }) : f());
     requestAnimationFrame(() => requestAnimationFrame(() => idle(() => done())));`,
  );
}

// Waits until the window is shown and at rest: the same place, size and state over two reads in
// a row, the page laid out at that size (the view follows a resize a little later than X), and
// the page idle. A gesture aimed before that can land on a place the window has just left, or
// on a page still laid out for the old size. Returns the window's geometry.
export async function windowAtRest(display, id, session) {
  let last = null;
  let fits = null;
  await until('the window to be shown and at rest with the page laid out at its size', async () => {
    const now = windowLook(display, id);
    const still = !!now && !!last && JSON.stringify(now) === JSON.stringify(last);
    last = now;
    if (!still || !now.viewable || now.iconic) return false;
    fits = await session.executeScript('return [window.innerWidth, window.innerHeight]');
    return fits[0] === now.width && fits[1] === now.height;
  });
  await pageIdle(session);
  const { x, y, width, height } = last;
  return { x, y, width, height };
}

// What pointer events the page has seen so far, counted in the capture phase so that no page
// handler can hide one. Installed once per page.
export function pointerSeen(session) {
  return session.executeScript(
    `if (!window.__pointerSeen) {
       const seen = (window.__pointerSeen = { mousedown: 0, mouseup: 0, click: 0, dblclick: 0 });
       for (const type of Object.keys(seen)) window.addEventListener(type, () => seen[type]++, true);
     }
     return { ...window.__pointerSeen };`,
  );
}

async function untilPageSees(session, before, type, what) {
  await until(what, async () => (await pointerSeen(session))[type] > before[type]);
}

// A real pointer on the display: xdotool moves the X pointer and presses its buttons, so the
// press travels X server, window manager, GTK, WebKit and the page like a player's. (A
// WebDriver click is WebKit's own event, and its answer waits for a frame that an iconified
// window never draws.)
function xdotool(display, args) {
  execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: display }, stdio: ['ignore', 'ignore', 'pipe'] });
}

// The screen point at the centre of the page element `css`, aimed once the window is at rest.
async function aim(display, id, session, css) {
  const g = await windowAtRest(display, id, session);
  const box = await session.executeScript(
    `const el = document.querySelector(arguments[0]);
     if (!el) return null;
     const r = el.getBoundingClientRect();
     return [r.x + r.width / 2, r.y + r.height / 2];`,
    css,
  );
  if (!box) throw new Error(`no element ${css} on the page`);
  return [Math.round(g.x + box[0]), Math.round(g.y + box[1])];
}

// Presses and releases the primary button on the centre of the page element `css` in the
// window `id`, and waits until the page has seen the click (`awaitPage: false` for a click that
// ends the page).
export async function clickOnScreen(display, id, session, css, { awaitPage = true } = {}) {
  const [x, y] = await aim(display, id, session, css);
  const before = awaitPage ? await pointerSeen(session) : null;
  xdotool(display, ['mousemove', '--sync', String(x), String(y), 'click', '1']);
  if (awaitPage) await untilPageSees(session, before, 'click', `the page to see the click on ${css}`);
}

// A double press of the primary button on the centre of `css`: one gesture, two clicks 80 ms
// apart (well inside the double-press time), as a hand makes it. Waits until the page has seen it.
export async function doubleClickOnScreen(display, id, session, css) {
  const [x, y] = await aim(display, id, session, css);
  const before = await pointerSeen(session);
  xdotool(display, ['mousemove', '--sync', String(x), String(y), 'click', '--repeat', '2', '--delay', '80', '1']);
  await untilPageSees(session, before, 'dblclick', `the page to see the double press on ${css}`);
}

// Drags with the primary button from the centre of `css` by (dx, dy), as a hand does: it presses,
// waits until the page has seen the press (the page asks the launcher to drag from it), moves in
// steps, and with `follow` holds at the end until the window is there before it lets go. The
// window manager takes the pointer only once it has read the launcher's request, and moves the
// window on the next motion after that; a hand that holds still still trembles, so the pointer
// keeps stepping one pixel out and back meanwhile. Without `follow` (a drag that must not move
// the window) it lets go at the end and waits until the page has seen the release.
export async function dragOnScreen(display, id, session, css, dx, dy, { follow = true } = {}) {
  const [x, y] = await aim(display, id, session, css);
  const start = windowGeometry(display, id);
  const before = await pointerSeen(session);
  xdotool(display, ['mousemove', '--sync', String(x), String(y), 'mousedown', '1']);
  let seen;
  try {
    await untilPageSees(session, before, 'mousedown', 'the page to see the press');
    // One round trip to the launcher: it has handled whatever the page asked on the press.
    await invoke(session, 'app_info', {});
    for (let i = 1; i <= 10; i++) {
      xdotool(display, ['mousemove', '--sync', String(x + Math.round((dx * i) / 10)), String(y + Math.round((dy * i) / 10))]);
    }
    if (follow) {
      await until('the window to follow the drag', () => {
        const g = windowGeometry(display, id);
        if (g.x === start.x + dx && g.y === start.y + dy) return true;
        xdotool(display, ['mousemove', '--sync', String(x + dx + 1), String(y + dy)]);
        xdotool(display, ['mousemove', '--sync', String(x + dx), String(y + dy)]);
        return false;
      });
    }
    seen = await pointerSeen(session);
  } finally {
    // Let go whatever happened: a button left down would spoil every later gesture.
    xdotool(display, ['mouseup', '1']);
  }
  // A window manager's move keeps the release to itself; otherwise it reaches the page.
  if (!follow) await untilPageSees(session, seen, 'mouseup', 'the page to see the release');
}

// Records every change of the window's WM_STATE (Normal, Iconic, Withdrawn) from now on, as X
// announces it (xprop -spy): a state that lasts less than a poll's interval is not missed.
// `states()` is the record so far, starting with the state at the call; `stop()` ends it.
export async function watchWindowState(display, id) {
  const spy = spawn('xprop', ['-display', display, '-id', id, '-spy', 'WM_STATE'], { stdio: ['ignore', 'pipe', 'ignore'] });
  const states = [];
  let text = '';
  spy.stdout.on('data', (d) => {
    text += d;
    for (let m; (m = text.match(/window state: (\w+)/)); text = text.slice(m.index + m[0].length)) states.push(m[1]);
  });
  await until('the window state watch to start', () => states.length > 0 || spy.exitCode !== null);
  return {
    states: () => [...states],
    stop: () => spy.kill(),
  };
}
