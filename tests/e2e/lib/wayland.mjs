// The launcher window under a real Wayland compositor: weston 10 with a private runtime folder
// and socket, WebKitWebDriver starting the launcher with GDK_BACKEND=wayland, and what only the
// compositor knows read from the compositor itself: its screenshots (the weston_screenshooter
// protocol, open with --debug) for where the window is and what it shows, and its protocol log
// (the "proto" log scope) for the application id the window gave.
//
// `nested: true` runs weston's X11 backend in a private Xvfb, for the cases that need a seat: X
// pointer input (xdotool) reaches weston through its X window at the screen's corner, so screen
// and compositor coordinates are the same. Otherwise the headless backend draws in memory.
import { execFile, execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { PNG } from 'pngjs';
import { WebDriver } from 'selenium-webdriver';
import { Executor, HttpClient } from 'selenium-webdriver/http/index.js';
import { invoke, privateEnv, startDriver, startXvfb, stop, until } from './window.mjs';
import { pageIdle, pointerSeen } from './x11.mjs';

const SOCKET = 'wayland-tw';
const MARGIN = 64;
// The page's title bar: it spans the top of the window, so it tells where the window is.
const TITLE_BAR = 0x0f0c08;

// A grey desktop without a panel or animations: a maximised window covers the whole output,
// and a picture shows each state at once.
const WESTON_INI = `[core]
idle-time=0

[shell]
panel-position=none
background-image=
background-color=0xff404040
locking=false
animation=none
close-animation=none
startup-animation=none
focus-animation=none
`;

/**
 * One compositor and one driver for a test file. `width`×`height` is the output in device
 * pixels, `scale` its scale factor; `env` reaches every launcher the driver starts.
 */
export async function startWaylandRig({ nested = false, width = 1600, height = 1000, scale = 1, env: extraEnv = {} } = {}) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'tw-wayland-'));
  const dirs = {};
  for (const name of ['home', 'run', 'data', 'cache', 'config', 'shots']) {
    dirs[name] = path.join(root, name);
    fs.mkdirSync(dirs[name], { mode: 0o700 });
  }
  fs.writeFileSync(path.join(dirs.config, 'weston.ini'), WESTON_INI);
  fs.mkdirSync(path.join(dirs.config, 'gtk-3.0'));
  // As in lib/window.mjs: room for a double press whose presses a loaded machine delays.
  fs.writeFileSync(path.join(dirs.config, 'gtk-3.0', 'settings.ini'), '[Settings]\ngtk-double-click-time=1500\n');
  const log = path.join(root, 'weston.log');
  const children = [];
  const close = async () => {
    for (const child of children.reverse()) {
      // The launcher goes with the driver; the compositor stops only once it has, so the
      // launcher never loses its display on the way out.
      if (child.spawnargs[0] === 'weston') await launcherGone(dirs.run, 10000).catch(() => {});
      await stop(child);
    }
    fs.rmSync(root, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });
  };

  const base = privateEnv(dirs);
  delete base.XDG_ACTIVATION_TOKEN;
  delete base.DESKTOP_STARTUP_ID;
  try {
    let display = null;
    const westonArgs = [
      `--socket=${SOCKET}`,
      '--idle-time=0',
      '--debug', // the screenshooter protocol, for the pictures
      `--log=${log}`,
      '--logger-scopes=log,proto', // every request in the log: the application id among them
      '--use-pixman',
      `--width=${width}`,
      `--height=${height}`,
      `--scale=${scale}`,
    ];
    const westonEnv = { ...base };
    if (nested) {
      // A margin of X screen beside weston's window: its X11 backend learns where the pointer
      // is only when it enters the window (it follows motion by differences), so the pointer
      // waits outside and enters for each gesture.
      const xvfb = await startXvfb(`${width + MARGIN}x${height + MARGIN}`);
      children.push(xvfb.child);
      display = xvfb.display;
      westonEnv.DISPLAY = display;
      westonArgs.unshift('--backend=x11-backend.so');
    } else {
      westonArgs.unshift('--backend=headless-backend.so');
    }
    const weston = spawn('weston', westonArgs, { env: westonEnv, stdio: ['ignore', 'ignore', 'pipe'] });
    children.push(weston);
    let westonErrors = '';
    weston.stderr.on('data', (d) => (westonErrors += d));
    const env = { ...base, WAYLAND_DISPLAY: SOCKET, GDK_BACKEND: 'wayland', ...extraEnv };
    // Up once a client can list its globals and the desktop's shell client has bound its own.
    await until('weston to be up with its shell', () => {
      if (weston.exitCode !== null) throw new Error(`weston ended: ${westonErrors}`);
      return new Promise((resolve) =>
        execFile('weston-info', { env }, (error, stdout) => resolve(!error && /weston_desktop_shell/.test(stdout) && shellBound(log))),
      );
    });

    const { child: driver, url } = await startDriver(env);
    children.push(driver);
    if (display) {
      execFileSync('xdotool', ['mousemove', String(width + MARGIN / 2), String(height + MARGIN / 2)], {
        env: { ...process.env, DISPLAY: display },
      });
    }
    const rig = {
      root,
      dirs,
      env,
      display, // the X display weston is nested in, for xdotool; null when headless
      scale,
      width, // the output, in device pixels
      height,
      url,
      async session(binary, extraArgs = []) {
        const args = ['--automation', `-Dtarnwick.home=${dirs.home}`, ...extraArgs];
        const caps = { 'webkitgtk:browserOptions': { binary, args } };
        return WebDriver.createSession(new Executor(new HttpClient(rig.url)), caps);
      },
      // The output as the compositor draws it, in device pixels.
      screenshot: () => screenshot(env, dirs.shots),
      // Every application id a client gave a window, in order, from the compositor's log.
      appIds: () => [...fs.readFileSync(log, 'utf8').matchAll(/xdg_toplevel@\d+\.set_app_id\("(.*)"\)/g)].map((m) => m[1]),
      // Whether the compositor offers the activation protocol (xdg-activation): without it, no
      // client can raise its own window, whatever token it has.
      offersActivation: () =>
        /xdg_activation_v1/.test(execFileSync('weston-info', { env, encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] })),
      close,
    };
    return rig;
  } catch (e) {
    await close();
    throw e;
  }
}

// The single-instance lock in the runtime folder is free: no launcher runs on this compositor.
export function launcherGone(runDir, timeoutMs) {
  const lock = path.join(runDir, 'net.tarnwick.launcher.lock');
  return until('the launcher to end', () => {
    try {
      execFileSync('flock', ['--nonblock', lock, 'true'], { stdio: 'ignore' });
      return true;
    } catch {
      return false;
    }
  }, timeoutMs);
}

// weston-desktop-shell has bound its protocol (it draws the background a picture needs).
function shellBound(log) {
  try {
    return /weston_desktop_shell@\d+\.desktop_ready/.test(fs.readFileSync(log, 'utf8'));
  } catch {
    return false;
  }
}

// weston-screenshooter writes wayland-screenshot-<time>.png into its working folder.
async function screenshot(env, folder) {
  for (const f of fs.readdirSync(folder)) fs.rmSync(path.join(folder, f));
  await new Promise((resolve, reject) =>
    execFile('weston-screenshooter', { env, cwd: folder }, (error, _out, stderr) =>
      error ? reject(new Error(`weston-screenshooter: ${stderr || error.message}`)) : resolve(),
    ),
  );
  const [file] = fs.readdirSync(folder).filter((f) => f.endsWith('.png'));
  if (!file) throw new Error('weston-screenshooter wrote no picture');
  return PNG.sync.read(fs.readFileSync(path.join(folder, file)));
}

function pixel(image, x, y) {
  const o = (y * image.width + x) * 4;
  return (image.data[o] << 16) | (image.data[o + 1] << 8) | image.data[o + 2];
}

/**
 * Where the launcher window is in a picture of the output, in device pixels: the top row of its
 * title bar (the first row with a run of the title bar's colour at least `minWidth` long) gives
 * its left edge, top edge and width. Null when no window shows.
 */
export function findWindow(image, minWidth = 400) {
  for (let y = 0; y < image.height; y++) {
    for (let x = 0, run = 0; x <= image.width; x++) {
      if (x < image.width && pixel(image, x, y) === TITLE_BAR) {
        run++;
        continue;
      }
      if (run >= minWidth) return { x: x - run, y, width: run };
      run = 0;
    }
  }
  return null;
}

// Waits until the compositor's picture shows what `check(picture, window)` wants; returns the last.
export async function untilPictured(rig, what, check) {
  let last;
  await until(what, async () => {
    const picture = await rig.screenshot();
    last = { picture, window: findWindow(picture) };
    return check(last.picture, last.window);
  });
  return last;
}

// A real pointer on the X display weston is nested in.
export function xdotool(rig, args) {
  execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: rig.display }, stdio: ['ignore', 'ignore', 'pipe'] });
}

// Waits until the compositor shows the window at rest: at the same place and width in two
// pictures in a row, with the page laid out at that width. Returns where it is, in the
// compositor's coordinates (device pixels divided by the scale), with the page's height.
export async function windowAtRest(rig, session) {
  let last = null;
  let fits = null;
  await until('the window to be shown and at rest with the page laid out at its size', async () => {
    const now = findWindow(await rig.screenshot());
    const still = !!now && !!last && JSON.stringify(now) === JSON.stringify(last);
    last = now;
    if (!still) return false;
    fits = await session.executeScript('return [window.innerWidth, window.innerHeight]');
    return fits[0] * rig.scale === now.width;
  });
  await pageIdle(session);
  return { x: last.x / rig.scale, y: last.y / rig.scale, width: fits[0], height: fits[1] };
}

async function untilPageSees(session, before, type, what) {
  await until(what, async () => (await pointerSeen(session))[type] > before[type]);
}

// The point on the output at the centre of the page element `css`, aimed once the window is at rest.
async function aim(rig, session, css) {
  const g = await windowAtRest(rig, session);
  const box = await session.executeScript(
    `const r = document.querySelector(arguments[0])?.getBoundingClientRect();
     return r ? [r.x + r.width / 2, r.y + r.height / 2] : null;`,
    css,
  );
  if (!box) throw new Error(`no element ${css} on the page`);
  return [Math.round(g.x + box[0]), Math.round(g.y + box[1])];
}

// A click (`count` 2: a double press, 80 ms apart) on the centre of `css` through the nested X
// pointer; waits until the page has seen it.
export async function clickOn(rig, session, css, count = 1) {
  const [x, y] = await aim(rig, session, css);
  pointerAway(rig);
  const before = await pointerSeen(session);
  xdotool(rig, ['mousemove', '--sync', String(x), String(y), 'click', '--repeat', String(count), '--delay', '80', '1']);
  await untilPageSees(session, before, count === 2 ? 'dblclick' : 'click', `the page to see the press on ${css}`);
}

// Drags from the centre of `css` by (dx, dy) as a hand does (see dragOnScreen in lib/x11.mjs):
// presses, waits until the page has seen the press and the launcher has handled what the page
// asked on it, moves in steps, and holds at the end (trembling by a pixel, as the compositor
// moves the window on motion) until the compositor shows the window there.
export async function dragOn(rig, session, css, dx, dy) {
  const [x, y] = await aim(rig, session, css);
  const start = findWindow(await rig.screenshot());
  pointerAway(rig);
  const before = await pointerSeen(session);
  xdotool(rig, ['mousemove', '--sync', String(x), String(y), 'mousedown', '1']);
  try {
    await untilPageSees(session, before, 'mousedown', 'the page to see the press');
    await invoke(session, 'app_info', {});
    for (let i = 1; i <= 10; i++) {
      xdotool(rig, ['mousemove', '--sync', String(x + Math.round((dx * i) / 10)), String(y + Math.round((dy * i) / 10))]);
    }
    await until('the window to follow the drag', async () => {
      const now = findWindow(await rig.screenshot());
      if (now && now.x === start.x + dx && now.y === start.y + dy) return true;
      xdotool(rig, ['mousemove', '--sync', String(x + dx + 1), String(y + dy)]);
      xdotool(rig, ['mousemove', '--sync', String(x + dx), String(y + dy)]);
      return false;
    });
  } finally {
    xdotool(rig, ['mouseup', '1']);
  }
}

// Moves the nested pointer out of weston's window, by its far corner, where weston leaves its
// arrow (drawn off the output, so no picture shows it on the launcher's window); the next
// gesture enters from there. (Without --sync, which waits out a long time-out when the pointer
// is there already; X handles the next xdotool's requests after this one's anyway.)
export function pointerAway(rig) {
  xdotool(rig, ['mousemove', String(rig.width - 1), String(rig.height - 1)]);
  xdotool(rig, ['mousemove', String(rig.width + MARGIN / 2), String(rig.height + MARGIN / 2)]);
}

// Cuts the window out of a picture of the output: its place from the title bar, its size the page's.
export function cropWindow(picture, at, width, height) {
  const out = new PNG({ width, height });
  PNG.bitblt(picture, out, at.x, at.y, width, height, 0, 0);
  return out;
}
