// Fixtures for driving the real launcher window: a private X display (Xvfb), WebKitWebDriver,
// and a WebDriver session whose browser is the launcher started with --automation.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as delay } from 'node:timers/promises';
import { WebDriver } from 'selenium-webdriver';
import { Executor, HttpClient } from 'selenium-webdriver/http/index.js';

export const launcher = process.env.TW_LAUNCHER;
export const testLauncher = process.env.TW_TEST_LAUNCHER;
export const artifacts = process.env.TW_E2E_ARTIFACTS ?? path.join(os.tmpdir(), 'tw-e2e-artifacts');

for (const [name, file] of [['TW_LAUNCHER', launcher], ['TW_TEST_LAUNCHER', testLauncher]]) {
  if (!file || !fs.existsSync(file)) throw new Error(`${name} must name the built executable (got ${file})`);
}

// Polls `check` until it returns a truthy value. The bound is generous: a loaded machine can
// take many seconds for what takes one alone, and only a fault should reach it.
export async function until(what, check, timeoutMs = 60000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const got = await check();
    if (got) return got;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await delay(50);
  }
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// This process's environment with the rig's private folders and no display of the machine's: the
// launcher, its driver and the desktop's programs see nothing of the user who runs the tests.
export function privateEnv(dirs) {
  const env = {
    ...process.env,
    XDG_RUNTIME_DIR: dirs.run,
    XDG_DATA_HOME: dirs.data,
    XDG_CACHE_HOME: dirs.cache,
    XDG_CONFIG_HOME: dirs.config,
    // Nothing of the GL stack's cache outlives a run.
    MESA_SHADER_CACHE_DISABLE: 'true',
    // No desktop bus in the test environment; GTK must not wait for one.
    NO_AT_BRIDGE: '1',
    GTK_A11Y: 'none',
  };
  delete env.WAYLAND_DISPLAY;
  delete env.DISPLAY;
  return env;
}

// WebKitWebDriver on a free port of loopback, with the display environment `env`; resolves once
// it listens, with its process and address.
export async function startDriver(env) {
  const port = await freePort();
  const child = spawn('WebKitWebDriver', [`--port=${port}`], { env, stdio: ['ignore', 'ignore', 'inherit'] });
  await until('WebKitWebDriver to listen', () =>
    new Promise((resolve) => {
      const s = net.connect(port, '127.0.0.1', () => {
        s.end();
        resolve(true);
      });
      s.on('error', () => resolve(false));
    }),
  );
  return { child, url: `http://127.0.0.1:${port}` };
}

// Xvfb picks its own free display number and reports it on a pipe (also the X server a nested
// compositor runs in, lib/wayland.mjs); `screen` is WIDTHxHEIGHT.
export async function startXvfb(screen = '1920x1080') {
  const child = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${screen}x24`, '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  let out = '';
  const display = await new Promise((resolve, reject) => {
    child.once('error', reject);
    child.once('exit', (code) => reject(new Error(`Xvfb ended with ${code}`)));
    child.stdio[3].on('data', (d) => {
      out += d;
      if (out.includes('\n')) resolve(`:${out.trim()}`);
    });
  });
  return { child, display };
}

export async function stop(child) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  const ended = new Promise((resolve) => child.once('exit', resolve));
  child.kill('SIGTERM');
  await Promise.race([ended, delay(3000)]);
  if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
}

// A window manager on the display, for the tests that need windows to be iconified and
// maximised for real (without one, X leaves those requests unanswered). Ready once it has
// announced itself on the root window.
async function startWindowManager(env) {
  const config = path.join(env.XDG_CONFIG_HOME, 'openbox', 'rc.xml');
  fs.mkdirSync(path.dirname(config), { recursive: true });
  // One desktop, no margins, no animations: a maximised window fills the whole screen.
  fs.writeFileSync(
    config,
    `<?xml version="1.0"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <desktops><number>1</number></desktops>
  <margins><top>0</top><bottom>0</bottom><left>0</left><right>0</right></margins>
  <theme><animateIconify>no</animateIconify></theme>
</openbox_config>
`,
  );
  // Under a heavy load openbox has been seen to end at once; a second start on
  // the same display works, so it gets three tries, and what it printed is kept for the error.
  let lastError = '';
  for (let attempt = 0; attempt < 3; attempt++) {
    const child = spawn('openbox', ['--config-file', config], { env, stdio: ['ignore', 'ignore', 'pipe'] });
    let errors = '';
    child.stderr.on('data', (d) => (errors += d));
    const ended = new Promise((resolve) => child.once('close', (code, signal) => resolve(`${signal ?? 'status ' + code}`)));
    const up = await until('the window manager', () => {
      if (child.exitCode !== null || child.signalCode !== null) return 'ended';
      const r = spawnSync('xprop', ['-root', '-display', env.DISPLAY, '_NET_SUPPORTING_WM_CHECK'], { encoding: 'utf8' });
      return /window id/.test(r.stdout) ? 'up' : null;
    });
    if (up === 'up') return child;
    lastError = `openbox ended with ${await ended}: ${errors.trim()}`;
  }
  throw new Error(lastError);
}

// One display, one driver and private folders for a test file; sessions come and go on it.
// `windowManager` starts one on the display; `env` is added to the environment of the driver
// and so of every launcher it starts; `screen` is the display's size.
export async function startRig({ windowManager = false, env: extraEnv = {}, screen = '1920x1080' } = {}) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'tw-window-'));
  const dirs = {};
  for (const name of ['home', 'run', 'data', 'cache', 'config']) {
    dirs[name] = path.join(root, name);
    fs.mkdirSync(dirs[name], { mode: 0o700 });
  }
  // The system opener, replaced by a script that records each address it is given: no test
  // starts a real browser.
  const bin = path.join(root, 'bin');
  const opened = path.join(root, 'opened.txt');
  fs.mkdirSync(bin);
  fs.writeFileSync(path.join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`, { mode: 0o755 });
  // xdotool's presses are stamped when the X server reads them, so on a loaded machine the two
  // presses of a double press reach the window further apart than they were made (each waits
  // for a core). The desktop's double-press time allows for that; a hand's presses are stamped
  // by the device and need no such room.
  fs.mkdirSync(path.join(dirs.config, 'gtk-3.0'));
  fs.writeFileSync(path.join(dirs.config, 'gtk-3.0', 'settings.ini'), '[Settings]\ngtk-double-click-time=1500\n');
  const xvfb = await startXvfb(screen);
  const env = {
    ...privateEnv(dirs),
    PATH: `${bin}:${process.env.PATH}`,
    DISPLAY: xvfb.display,
    ...extraEnv,
  };
  delete env.WAYLAND_DISPLAY;
  let wm = null;
  if (windowManager) {
    try {
      wm = await startWindowManager(env);
    } catch (e) {
      await stop(xvfb.child);
      throw e;
    }
  }
  const { child: driver, url } = await startDriver(env);
  const rig = {
    root,
    dirs,
    opened,
    env,
    display: xvfb.display,
    url,
    // A session whose browser is `binary --automation ...`; the launcher's home is private.
    async session(binary, extraArgs = [], { automation = true } = {}) {
      const args = [...(automation ? ['--automation'] : []), `-Dtarnwick.home=${dirs.home}`, ...extraArgs];
      const caps = { 'webkitgtk:browserOptions': { binary, args } };
      const executor = new Executor(new HttpClient(rig.url));
      const session = await WebDriver.createSession(executor, caps);
      return session;
    },
    async close() {
      await stop(driver);
      await stop(wm);
      await stop(xvfb.child);
      // The launcher's helper processes may still be ending and writing their caches.
      for (let attempt = 0; ; attempt++) {
        try {
          fs.rmSync(root, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });
          break;
        } catch (e) {
          if (attempt >= 20) throw e;
          await delay(250);
        }
      }
    },
  };
  return rig;
}

// Waits until the page's global is there, the document has loaded, its fonts are in (text in
// a font still loading is drawn invisible) and a frame has been drawn with them.
export async function pageReady(session) {
  await until('the page to load', () =>
    session.executeScript('return document.readyState === "complete" && !!window.__TARNWICK__'),
  );
  await session.executeAsyncScript(
    `const done = arguments[0];
     document.fonts.ready.then(() => requestAnimationFrame(() => requestAnimationFrame(() => done())));`,
  );
}

// Calls window.__TARNWICK__.invoke in the page; resolves to {ok} or {error}.
export function invoke(session, name, args) {
  return session.executeAsyncScript(
    `const [name, args, done] = arguments;
     window.__TARNWICK__.invoke(name, args).then((ok) => done({ ok }), (error) => done({ error }));`,
    name,
    args,
  );
}
