// The launcher window as the X server and the window manager see it, read with xprop: which
// top-level window is the launcher's, whether it is iconified or maximised, and which process
// owns it. These are the facts a player sees, whatever the page or WebDriver believe.
import { execFileSync } from 'node:child_process';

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

// A real pointer on the display: xdotool moves the X pointer and presses its buttons, so the
// press travels X server, window manager, GTK, WebKit and the page like a player's. (A
// WebDriver click is WebKit's own event, and its answer waits for a frame that an iconified
// window never draws.)
function xdotool(display, args) {
  execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: display }, stdio: ['ignore', 'ignore', 'pipe'] });
}

// Presses the primary button on the centre of the page element `css` in the window `id`.
export async function clickOnScreen(display, id, session, css) {
  const box = await session.executeScript(
    'const r = document.querySelector(arguments[0]).getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]',
    css,
  );
  const g = windowGeometry(display, id);
  xdotool(display, ['mousemove', '--sync', String(Math.round(g.x + box[0])), String(Math.round(g.y + box[1])), 'click', '1']);
}

// Drags with the primary button from the centre of `css` by (dx, dy), in steps as a hand does.
export async function dragOnScreen(display, id, session, css, dx, dy) {
  const box = await session.executeScript(
    'const r = document.querySelector(arguments[0]).getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]',
    css,
  );
  const g = windowGeometry(display, id);
  const [x, y] = [Math.round(g.x + box[0]), Math.round(g.y + box[1])];
  xdotool(display, ['mousemove', '--sync', String(x), String(y), 'mousedown', '1']);
  for (let i = 1; i <= 10; i++) {
    await new Promise((resolve) => setTimeout(resolve, 30));
    xdotool(display, ['mousemove', String(x + Math.round((dx * i) / 10)), String(y + Math.round((dy * i) / 10))]);
  }
  await new Promise((resolve) => setTimeout(resolve, 100));
  xdotool(display, ['mouseup', '1']);
}

// A double press of the primary button on the centre of `css`.
export async function doubleClickOnScreen(display, id, session, css) {
  const box = await session.executeScript(
    'const r = document.querySelector(arguments[0]).getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]',
    css,
  );
  const g = windowGeometry(display, id);
  xdotool(display, ['mousemove', '--sync', String(Math.round(g.x + box[0])), String(Math.round(g.y + box[1])), 'click', '--repeat', '2', '--delay', '80', '1']);
}
