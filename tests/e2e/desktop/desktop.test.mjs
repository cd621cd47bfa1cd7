// The launcher on players' desktops, in mock mode (the page's sample data, no server): a HiDPI
// screen (device scale 2), large text (the desktop's text scaling), and a laptop's small screen
// with a panel. One display per desktop, one launcher on each; what is checked is what only the
// real window shows: the pixels on the screen, the page's layout size, the window's place and
// size as X and the window manager have them.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { PNG } from 'pngjs';
import { startDesktopSettings, startPanel, workArea } from '../lib/desktop.mjs';
import { answerDialog, click, find } from '../lib/page.mjs';
import { pageIdle, windowGeometry, windowState, windowsTitled } from '../lib/x11.mjs';
import { assertFewColours, colourCounts, wholePixelShare } from '../lib/texture.mjs';
import { artifacts, launcher, pageReady, startRig, until } from '../lib/window.mjs';
import { captureDisplay, crop } from '../lib/xwd.mjs';
import { By } from 'selenium-webdriver';

const textures = path.join(path.dirname(fileURLToPath(import.meta.url)), '../../../ui/public/ui');
const MOCK = ['-Dtarnwick.mock=true'];

function save(picture, name) {
  fs.mkdirSync(artifacts, { recursive: true });
  fs.writeFileSync(path.join(artifacts, name), PNG.sync.write(picture));
}

// The one launcher window on the display, once the window manager has it.
const theWindow = (rig) => until('the launcher window', () => windowsTitled(rig.display, 'Tarn-Wick')[0]);

// The page's layout size in CSS pixels.
const layoutSize = (session) => session.executeScript('return [innerWidth, innerHeight]');

describe('at device scale 2 (GDK_SCALE=2)', () => {
  let rig;
  let session;
  before(async () => {
    // 1440x900 of the desktop's own pixels: the usual window fits.
    rig = await startRig({ windowManager: true, screen: '2880x1800', env: { GDK_SCALE: '2' } });
    session = await rig.session(launcher, MOCK);
    await pageReady(session);
  });
  after(async () => {
    await session?.quit().catch(() => {});
    await rig?.close();
  });

  // The window's picture in device pixels, once the page has drawn.
  async function windowPicture(id, name) {
    await pageIdle(session);
    const g = windowGeometry(rig.display, id);
    const picture = crop(captureDisplay(rig.display), g);
    save(picture, name);
    return picture;
  }

  // An area of the page (CSS pixels, from `script` run in the page) in the picture's pixels.
  async function deviceArea(script) {
    const a = await session.executeScript(script);
    assert.ok(a && a.width > 4 && a.height > 4, `no area to look at: ${JSON.stringify(a)}`);
    const s = 2;
    return { x: Math.ceil(a.x * s), y: Math.ceil(a.y * s), width: Math.floor(a.width * s), height: Math.floor(a.height * s) };
  }

  test('the page keeps its 1280x830 layout on twice the pixels, and its textures keep their tiles\' colours', async () => {
    const id = await theWindow(rig);
    // Mock mode asks its first question over the home screen; its backdrop would dim the stone.
    await answerDialog(session, 'Got a creator code?', 'Skip');
    await find(session, By.css('.nav-tab.stone:not(.on)'), 'a navigation tab');
    await find(session, By.css('.pack-card.frame-box'), 'a pack card');
    assert.deepEqual(await layoutSize(session), [1280, 830]);
    assert.equal(await session.executeScript('return devicePixelRatio'), 2);
    const g = windowGeometry(rig.display, id);
    assert.deepEqual([g.width, g.height], [2560, 1660]);
    const picture = await windowPicture(id, 'scale2-home.png');

    // Plain stretches of each texture, clear of text and pictures: a tab's stone right of its
    // label, the header's band between its title and its buttons, a frame's top padding.
    const areas = [
      ['a navigation tab (button-small.png)', 'button-small.png',
        `const tab = document.querySelector('.nav-tab.stone:not(.on)'); const r = tab.getBoundingClientRect();
         const range = document.createRange(); range.selectNodeContents(tab); const t = range.getBoundingClientRect();
         return { x: t.right + 4, y: r.top + 10, width: r.right - 10 - (t.right + 4), height: r.height - 20 };`],
      ['the header band (title-box.png)', 'title-box.png',
        `const h = document.querySelector('.header').getBoundingClientRect();
         const r = document.querySelector('.header-space').getBoundingClientRect();
         return { x: r.left + 2, y: h.top + 2, width: r.width - 4, height: h.height - 6 };`],
      ['a pack card\'s frame (frame.png)', 'frame.png',
        `const r = document.querySelector('.pack-card.frame-box').getBoundingClientRect();
         return { x: r.left + 14, y: r.top + 13, width: r.width - 28, height: 14 };`],
    ];
    for (const [what, tile, script] of areas) {
      const palette = colourCounts(path.join(textures, tile));
      assertFewColours(picture, await deviceArea(script), { max: palette.size, palette, what });
    }
  });

  test('the sign-in art is drawn by whole pixels', async () => {
    await (await find(session, By.css('.account-btn'), 'the account menu')).click();
    await click(session, 'Sign out');
    const art = await find(session, By.css('.signin-art img'), 'the sign-in art');
    await until('the sign-in art to load', () => session.executeScript('return arguments[0].complete && arguments[0].naturalWidth > 0', art));
    const picture = await windowPicture(await theWindow(rig), 'scale2-signin.png');
    const area = await deviceArea(`const r = document.querySelector('.signin-art').getBoundingClientRect();
      return { x: r.left + 4, y: r.top + 4, width: r.width - 8, height: r.height - 8 };`);
    const share = wholePixelShare(picture, area, 2);
    assert.ok(share > 0.98, `only ${(share * 100).toFixed(1)}% of the art's 2x2 blocks are one colour: it was smoothed`);
  });
});

describe('with large text (GDK_DPI_SCALE=1.25, then the desktop changing its text scaling)', () => {
  let rig;
  let session;
  let settings;
  before(async () => {
    rig = await startRig({ windowManager: true, env: { GDK_DPI_SCALE: '1.25' } });
    settings = await startDesktopSettings(rig.env, rig.root, { 'Xft/DPI': 96 * 1024 });
    session = await rig.session(launcher, MOCK);
    await pageReady(session);
  });
  after(async () => {
    await session?.quit().catch(() => {});
    await settings?.stop();
    await rig?.close();
  });

  test('the page keeps its layout size, and keeps it when the desktop changes its text scaling', async () => {
    const id = await theWindow(rig);
    const g = windowGeometry(rig.display, id);
    assert.deepEqual([g.width, g.height], [1280, 830]);
    assert.deepEqual(await layoutSize(session), [1280, 830]);
    // Every other size the page is laid out at from now on, however briefly.
    await session.executeScript(
      `window.__sizes = [];
       addEventListener('resize', () => (innerWidth !== 1280 || innerHeight !== 830) && __sizes.push([innerWidth, innerHeight]));`,
    );
    // 120 and 192 dpi before the 1.25: 150 and 240 in all.
    for (const dpi of [120, 192, 96]) {
      await settings.change({ 'Xft/DPI': dpi * 1024 });
      await pageIdle(session);
      assert.deepEqual(await layoutSize(session), [1280, 830], `at ${dpi} dpi`);
    }
    assert.deepEqual(await session.executeScript('return __sizes'), []);
    save(crop(captureDisplay(rig.display), windowGeometry(rig.display, id)), 'large-text.png');
  });
});

describe('on a 1366x768 screen with a 32-pixel panel', () => {
  let rig;
  let session;
  let panel;
  before(async () => {
    rig = await startRig({ windowManager: true, screen: '1366x768' });
    panel = await startPanel(rig.env, { width: 1366, screenHeight: 768, height: 32 });
    session = await rig.session(launcher, MOCK);
    await pageReady(session);
  });
  after(async () => {
    await session?.quit().catch(() => {});
    await panel?.stop();
    await rig?.close();
  });

  const minimumSize = (id) => {
    const hints = spawnSync('xprop', ['-display', rig.display, '-id', id, 'WM_NORMAL_HINTS'], { encoding: 'utf8' }).stdout;
    const m = hints.match(/minimum size: (\d+) by (\d+)/);
    return m ? [Number(m[1]), Number(m[2])] : null;
  };
  const onScreen = (g, area) => g.x >= area.x && g.y >= area.y && g.x + g.width <= area.x + area.width && g.y + g.height <= area.y + area.height;

  test('the window opens maximised in the work area, restores and shrinks within it', async () => {
    const area = workArea(rig.env);
    assert.deepEqual(area, { x: 0, y: 0, width: 1366, height: 736 });
    const id = await theWindow(rig);
    await until('the window to open maximised over the work area', () => {
      const g = windowGeometry(rig.display, id);
      return windowState(rig.display, id).maximized && g.x === 0 && g.y === 0 && g.width === 1366 && g.height === 736;
    });
    await until('the page to be laid out at the window\'s size', async () => (await layoutSize(session)).join() === '1366,736');
    assert.deepEqual(minimumSize(id), [1200, 736]);
    await pageIdle(session);
    save(captureDisplay(rig.display), 'small-screen.png');

    // Restored, it takes its usual width and the work area's height, and stays on the screen.
    await session.executeScript('window.__TARNWICK__.window.toggleMaximize()');
    await until('the window to be restored, whole in the work area', () => {
      const g = windowGeometry(rig.display, id);
      return !windowState(rig.display, id).maximized && g.width === 1280 && g.height === 736 && onScreen(g, area);
    });

    // Made as small as it goes, the page still gets its minimum.
    spawnSync('xdotool', ['windowsize', '--sync', id, '900', '500'], { env: rig.env });
    await until('the window at its minimum', () => {
      const g = windowGeometry(rig.display, id);
      return g.width === 1200 && g.height === 736 && onScreen(g, area);
    });
    await until('the page to be laid out at the minimum', async () => (await layoutSize(session)).join() === '1200,736');
  });
});
