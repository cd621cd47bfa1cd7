// The launcher window under a real Wayland compositor (weston 10, lib/wayland.mjs), driven by
// WebKitWebDriver as under X: it opens and draws, its application id is the desktop entry's name,
// the title bar drags, maximises and restores it through the compositor, and a second start
// passes the desktop's activation token to the first, which presents with it. Where the window
// is and what it shows come from the compositor's own pictures; the application id from its
// protocol log. At scale 2 (headless), the sign-in screen is drawn at twice the pixels, its stone
// frame by whole pixels.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { PNG } from 'pngjs';
import { heading } from '../lib/page.mjs';
import { assertPagePainted } from '../lib/shots.mjs';
import { assertFewColours, colourCounts } from '../lib/texture.mjs';
import {
  clickOn,
  cropWindow,
  dragOn,
  findWindow,
  launcherGone,
  pointerAway,
  startWaylandRig,
  untilPictured,
  windowAtRest,
} from '../lib/wayland.mjs';
import { artifacts, invoke, launcher, pageReady, testLauncher, until } from '../lib/window.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const ENTRY = 'net.tarnwick.launcher.desktop';
assert.ok(fs.existsSync(path.join(repo, 'packaging', ENTRY)), `the desktop entry packaging/${ENTRY}`);
const APP_ID = ENTRY.replace(/\.desktop$/, '');
// Nothing leaves the machine: every address is a closed port on loopback.
const DEAD = 'http://127.0.0.1:9';
const OFFLINE = [`-Dtarnwick.api=${DEAD}`, `-Dtarnwick.manifest=${DEAD}/version.properties`, `-Dtarnwick.launcherfeed=${DEAD}/latest.json`];
const shots = path.join(artifacts, 'wayland');

// Cuts the window out of the compositor's picture, checks that the page painted, and keeps it.
async function saveShot(rig, session, name) {
  const at = await windowAtRest(rig, session);
  const picture = await rig.screenshot();
  const where = findWindow(picture);
  const image = cropWindow(picture, where, at.width * rig.scale, at.height * rig.scale);
  fs.mkdirSync(shots, { recursive: true });
  fs.writeFileSync(path.join(shots, name), PNG.sync.write(image));
  assertPagePainted(image, name);
  return image;
}

// A later start of `binary` with `env` added; resolves to its exit status and what it printed.
function startAgain(rig, binary, env) {
  const child = spawn(binary, [`-Dtarnwick.home=${rig.dirs.home}`], { env: { ...rig.env, ...env }, stdio: 'pipe' });
  let output = '';
  child.stdout.on('data', (d) => (output += d));
  child.stderr.on('data', (d) => (output += d));
  return new Promise((resolve) => child.on('exit', (code) => resolve({ code, output })));
}

describe('under weston, nested in X for a seat', () => {
  let rig;
  let session;

  before(async () => {
    rig = await startWaylandRig({ nested: true });
    session = await rig.session(launcher, OFFLINE);
    await pageReady(session);
  });

  after(async () => {
    await session?.quit().catch(() => {});
    await rig?.close();
  });

  test("the window opens and draws the sign-in screen; its application id is the desktop entry's name", async () => {
    await until('the sign-in screen', async () => (await heading(session)) === 'Welcome to Tarn Wick');
    pointerAway(rig);
    const image = await saveShot(rig, session, 'wayland-signin.png');
    assert.deepEqual([image.width, image.height], [1280, 830]);
    // The only window made: the launcher's, with the entry's name.
    assert.deepEqual(rig.appIds(), [APP_ID]);
  });

  test('dragging the title bar moves the window', async () => {
    const start = await windowAtRest(rig, session);
    // Weston places a new window anywhere on the output: move it towards the middle.
    const dx = start.x >= 160 ? -150 : 150;
    const dy = start.y >= 80 ? -60 : 60;
    await dragOn(rig, session, '.titlebar-space', dx, dy);
    assert.deepEqual(await windowAtRest(rig, session), { ...start, x: start.x + dx, y: start.y + dy });
  });

  test('a double press on the title bar maximises the window; Maximise restores it', async () => {
    const start = await windowAtRest(rig, session);
    assert.deepEqual([start.width, start.height], [1280, 830]);
    const whole = { x: 0, y: 0, width: rig.width, height: rig.height };
    await clickOn(rig, session, '.titlebar-space', 2);
    await until('the window to fill the output', async () => JSON.stringify(await windowAtRest(rig, session)) === JSON.stringify(whole));
    pointerAway(rig);
    await saveShot(rig, session, 'wayland-maximised.png');
    await clickOn(rig, session, '.titlebar button[aria-label="Maximise"]');
    await until('the window to take its old place', async () => JSON.stringify(await windowAtRest(rig, session)) === JSON.stringify(start));
  });

  describe('a second start', () => {
    before(async () => {
      // One launcher per user: the product's window goes before the test launcher's comes.
      await session.quit();
      session = null;
      await launcherGone(rig.dirs.run);
      session = await rig.session(testLauncher);
      await pageReady(session);
      await windowAtRest(rig, session);
    });

    const laterStarts = async () => (await invoke(session, 'later_starts', {})).ok;

    test('with a token brings a hidden window back, and the first presents with the token', async () => {
      await invoke(session, 'discord_sign_in', {}); // the test launcher hides its window
      await untilPictured(rig, 'the window to be hidden', (_, w) => !w);

      const second = await startAgain(rig, testLauncher, { XDG_ACTIVATION_TOKEN: 'wl-token-7f3a' });
      assert.deepEqual(second, { code: 0, output: '' });
      await untilPictured(rig, 'the window to come back', (_, w) => w);
      await until('the page to be shown and focused', () =>
        session.executeScript('return document.visibilityState === "visible" && document.hasFocus()'),
      );
      assert.deepEqual(await laterStarts(), [{ token: 'wl-token-7f3a', display: 'wayland' }]);
    });

    test('with a token: a minimised window comes back where the compositor grants activation', async () => {
      await clickOn(rig, session, '.titlebar button[aria-label="Minimise"]');
      await untilPictured(rig, 'the window to be minimised', (_, w) => !w);

      // An X11 startup id serves when the desktop gave no Wayland token.
      const second = await startAgain(rig, testLauncher, { DESKTOP_STARTUP_ID: 'tw-launch-12_TIME345' });
      assert.deepEqual(second, { code: 0, output: '' });
      // The first has presented by the time the second start ends.
      assert.deepEqual((await laterStarts()).at(-1), { token: 'tw-launch-12_TIME345', display: 'wayland' });
      if (rig.offersActivation()) {
        await untilPictured(rig, 'the minimised window to come back', (_, w) => w);
      } else {
        // weston 10 offers no activation protocol, and xdg-shell has no request to leave the
        // minimised state: the window stays where the compositor put it. The launcher's main
        // loop has gone round since the present (one more command answered), so whatever it
        // asked of the compositor has been sent, and a window on its way back would show.
        await invoke(session, 'app_info', {});
        assert.equal(findWindow(await rig.screenshot()), null, 'weston keeps the window minimised');
      }
    });
  });
});

describe('under weston at scale 2, headless', () => {
  let rig;
  let session;
  let signin = null; // the window's picture on the sign-in screen

  before(async () => {
    rig = await startWaylandRig({ width: 2800, height: 1800, scale: 2 });
    session = await rig.session(launcher, OFFLINE);
    await pageReady(session);
  });

  after(async () => {
    await session?.quit().catch(() => {});
    await rig?.close();
  });

  test('the sign-in screen is drawn at twice the pixels', async () => {
    await until('the sign-in screen', async () => (await heading(session)) === 'Welcome to Tarn Wick');
    assert.equal(await session.executeScript('return window.devicePixelRatio'), 2);
    signin = await saveShot(rig, session, 'wayland-signin-scale2.png');
    assert.deepEqual([signin.width, signin.height], [2560, 1660]);
  });

  test("the sign-in panel's stone frame keeps its tile's colours at scale 2", async () => {
    assert.ok(signin, 'a picture of the sign-in screen');
    // Inside the frame's padding, right of the buttons, only the frame tile's own colours show
    // when it is scaled by whole pixels; a smoothed one blends them into many more.
    const tile = colourCounts(path.join(repo, 'ui/public/ui/frame.png'));
    const r = await session.executeScript(
      'const r = document.querySelector(".signin-panel").getBoundingClientRect(); return [r.right, r.top, r.bottom];',
    );
    const [right, top, bottom] = r.map((v) => v * rig.scale);
    const area = { x: right - 20 * rig.scale, y: top + 40 * rig.scale, width: 7 * rig.scale, height: bottom - top - 80 * rig.scale };
    assertFewColours(signin, area, { max: tile.size, palette: tile, what: "the sign-in panel's frame at scale 2" });
  });
});
