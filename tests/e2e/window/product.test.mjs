// The product launcher's real window: what the player sees when it starts, whichever page is
// embedded (the built page, or the shell's stand-in until it lands). Checks use only the
// window, WebDriver and window.__TARNWICK__.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { PNG } from 'pngjs';
import { artifacts, invoke, launcher, pageReady, startRig } from '../lib/window.mjs';
import { captureDisplay, crop } from '../lib/xwd.mjs';

const BACKGROUND = [0x1a, 0x15, 0x0f];
let rig;
let session;

before(async () => {
  rig = await startRig();
  session = await rig.session(launcher);
  await pageReady(session);
});

after(async () => {
  await session?.quit().catch(() => {});
  await rig?.close();
});

test('one window titled Tarn-Wick, 1280 by 830, centred, at least 1200 by 760', async () => {
  assert.equal(await session.getTitle(), 'Tarn-Wick');
  assert.equal((await session.getAllWindowHandles()).length, 1);
  const rect = await session.manage().window().getRect();
  assert.deepEqual(rect, { x: (1920 - 1280) / 2, y: (1080 - 830) / 2, width: 1280, height: 830 });
  // No system frame: the page fills the whole window.
  assert.deepEqual(await session.executeScript('return [window.innerWidth, window.innerHeight]'), [1280, 830]);
  assert.equal(
    await session.executeScript('return getComputedStyle(document.body).backgroundColor'),
    'rgb(26, 21, 15)',
  );

  await session.manage().window().setRect({ width: 900, height: 500 });
  const small = await session.manage().window().getRect();
  assert.ok(small.width >= 1200 && small.height >= 760, JSON.stringify(small));
  await session.manage().window().setRect({ width: 1280, height: 830 });
});

test('the page reaches the core through the injected global', async () => {
  const info = await invoke(session, 'app_info', {});
  assert.equal(info.ok.version, '2.0.34');
  const api = await session.executeScript(
    'const t = window.__TARNWICK__; return [typeof t.invoke, typeof t.listen, typeof t.convertFileSrc, Object.keys(t.window).sort()]',
  );
  assert.deepEqual(api, ['function', 'function', 'function', ['close', 'minimize', 'startDragging', 'toggleMaximize']]);
});

// Colour statistics of a picture of the window: the page's background must show, and the
// picture must not be one flat colour or mostly white (a view that never painted).
function assertPagePainted(image, what) {
  const colours = new Map();
  for (let i = 0; i < image.data.length; i += 4) {
    const key = (image.data[i] << 16) | (image.data[i + 1] << 8) | image.data[i + 2];
    colours.set(key, (colours.get(key) ?? 0) + 1);
  }
  const pixels = image.width * image.height;
  const background = colours.get((BACKGROUND[0] << 16) | (BACKGROUND[1] << 8) | BACKGROUND[2]) ?? 0;
  const white = colours.get(0xffffff) ?? 0;
  assert.ok(background > pixels * 0.01, `${what}: the page background covers ${background} of ${pixels} pixels`);
  assert.ok(white < pixels * 0.5, `${what}: mostly white, the page did not paint`);
  assert.ok(colours.size > 20, `${what}: only ${colours.size} colours, a blank view`);
}

test('screenshots show the page on its background, not a blank view', async () => {
  fs.mkdirSync(artifacts, { recursive: true });
  // WebDriver's own screenshot of the view.
  const shot = Buffer.from(
    await Promise.race([
      session.takeScreenshot(),
      new Promise((_, reject) => setTimeout(() => reject(new Error('the screenshot did not come')), 30000)),
    ]),
    'base64',
  );
  fs.writeFileSync(path.join(artifacts, 'window-webdriver.png'), shot);
  const view = PNG.sync.read(shot);
  assert.deepEqual([view.width, view.height], [1280, 830]);
  assertPagePainted(view, 'WebDriver screenshot');

  // The real window on the X display, as a person sees it.
  const rect = await session.manage().window().getRect();
  const window = crop(captureDisplay(rig.display), rect);
  fs.writeFileSync(path.join(artifacts, 'window.png'), PNG.sync.write(window));
  assertPagePainted(window, 'the window on the display');
});

test('without --automation the WebDriver session never reaches the window', async () => {
  const other = await startRig();
  try {
    // The driver starts the launcher and waits for it to accept the session; the launcher
    // runs (it holds its instance socket) but refuses. The same start with the flag gets its
    // session in about a second (every other test here).
    const refused = await other.session(launcher, [], { automation: false });
    const outcome = await Promise.race([
      refused.getSession().then(() => 'session', () => 'refused'),
      new Promise((resolve) => setTimeout(() => resolve('no session'), 8000)),
    ]);
    assert.notEqual(outcome, 'session');
    assert.ok(fs.existsSync(path.join(other.dirs.run, 'net.tarnwick.launcher.sock')), 'the launcher did not start');
  } finally {
    await other.close(); // its display goes, and the launcher on it ends
  }
});

test('without a display the launcher prints its failure and exits non-zero', () => {
  const run = fs.mkdtempSync(path.join(os.tmpdir(), 'tw-nodisplay-'));
  const env = { ...process.env, XDG_RUNTIME_DIR: run };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const r = spawnSync(launcher, [`-Dtarnwick.home=${path.join(run, 'home')}`], { env, encoding: 'utf8', timeout: 30000 });
  fs.rmSync(run, { recursive: true, force: true });
  assert.notEqual(r.status, 0);
  assert.equal(r.signal, null, 'it must end by itself, not crash');
  assert.match(r.stderr, /^error while running the Tarn-Wick launcher$/m);
});
