// A 3D model in the real launcher window: the models package (build/ui/tools/models.iife.js) is
// put into the product's page, which mounts the viewer on a canvas of its own with a sample item;
// where the window has no WebGL, the item's icon must show in its place as the 2D fallback.
// The screenshot lands in the artifacts folder to be looked at.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { PNG } from 'pngjs';
import { artifacts, launcher, pageReady, startRig } from '../lib/window.mjs';

const repo = path.resolve(import.meta.dirname, '../../..');
const bundle = process.env.TW_MODELS_BUNDLE ?? path.join(path.dirname(launcher), 'ui/tools/models.iife.js');
const models = JSON.parse(fs.readFileSync(path.join(repo, 'sampledata/models.json'), 'utf8'));
const BACKGROUND = [0x1a, 0x15, 0x0f];
const BOXES = { webgl: { x: 40, y: 120, size: 320 }, without: { x: 420, y: 120, size: 320 } };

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

async function show(box, withoutWebGl) {
  return session.executeAsyncScript(
    `const [model, box, withoutWebGl, done] = arguments;
     const m = window.models;
     const host = document.createElement('div');
     host.style.cssText = 'position:fixed;left:' + box.x + 'px;top:' + box.y + 'px;width:' + box.size + 'px;height:' + box.size + 'px;z-index:99999;background:#1a150f;display:flex;align-items:center;justify-content:center';
     document.body.appendChild(host);
     const look = document.createElement('style');
     look.textContent = '.window-model{width:100%;height:100%;display:block}';
     document.head.appendChild(look);
     // Canvases that give no 3D context while the viewer is made: the way a machine without WebGL looks.
     const getContext = HTMLCanvasElement.prototype.getContext;
     if (withoutWebGl) HTMLCanvasElement.prototype.getContext = function (kind, ...rest) { return /webgl/.test(kind) ? null : getContext.call(this, kind, ...rest); };
     let viewer;
     try {
       viewer = m.mountModelViewer(host, model, { spin: false, yaw: 30 }, 'model', { className: 'window-model' });
     } finally {
       HTMLCanvasElement.prototype.getContext = getContext;
     }
     if (viewer) {
       requestAnimationFrame(() => requestAnimationFrame(() => done({ drawn: '3d' })));
       return;
     }
     // The caller's fallback: the item's icon, drawn pixel-exact in place of the canvas.
     m.itemIconPixels(model, { scale: 8 }).then((p) => {
       const c = document.createElement('canvas');
       c.width = p.width;
       c.height = p.height;
       c.getContext('2d').putImageData(new ImageData(p.data, p.width, p.height), 0, 0);
       const img = document.createElement('img');
       img.onload = () => done({ drawn: '2d' });
       img.src = c.toDataURL();
       host.replaceChildren(img);
     }, (e) => done({ error: String(e) }));`,
    models.item['1003'],
    box,
    withoutWebGl,
  );
}

/** Colour counts inside a box of the screenshot. */
function coloursIn(shot, box) {
  const colours = new Map();
  for (let y = box.y; y < box.y + box.size; y++) {
    for (let x = box.x; x < box.x + box.size; x++) {
      const i = (y * shot.width + x) * 4;
      const key = (shot.data[i] << 16) | (shot.data[i + 1] << 8) | shot.data[i + 2];
      colours.set(key, (colours.get(key) ?? 0) + 1);
    }
  }
  return colours;
}

test('a sample model draws in the real window; without WebGL the 2D fallback shows', async () => {
  assert.ok(fs.existsSync(bundle), `the models package is built at ${bundle}`);
  await session.executeScript(fs.readFileSync(bundle, 'utf8') + '\n;window.models = models;');
  // Whether this window has WebGL depends on the machine's GL stack: either way a picture shows.
  const first = await show(BOXES.webgl, false);
  assert.ok(first.drawn, JSON.stringify(first));
  const second = await show(BOXES.without, true);
  assert.deepEqual(second, { drawn: '2d' });

  const shot = PNG.sync.read(Buffer.from(await session.takeScreenshot(), 'base64'));
  fs.mkdirSync(artifacts, { recursive: true });
  fs.writeFileSync(path.join(artifacts, `window-model-${first.drawn}-and-2d.png`), PNG.sync.write(shot));

  for (const [name, box] of Object.entries(BOXES)) {
    // The shield on the page background, not one flat colour; its emblem is yellow.
    const colours = coloursIn(shot, box);
    const background = colours.get((BACKGROUND[0] << 16) | (BACKGROUND[1] << 8) | BACKGROUND[2]) ?? 0;
    const area = box.size * box.size;
    assert.ok(background > area * 0.2 && background < area * 0.95, `${name}: background covers ${background} of ${area} pixels`);
    const yellow = [...colours].filter(([c]) => c >> 16 > 150 && ((c >> 8) & 255) > 150 && (c & 255) < 100).reduce((n, [, k]) => n + k, 0);
    assert.ok(yellow > 100, `${name}: ${yellow} yellow emblem pixels`);
  }
});
