// Pictures of the real launcher window as the X display shows it, saved as PNG under the
// artifacts folder, with a check that the page really painted (not a blank or white view).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { PNG } from 'pngjs';
import { artifacts } from './window.mjs';
import { captureDisplay, crop } from './xwd.mjs';

const BACKGROUND = 0x1a150f;

// `dimmed`: a modal's backdrop darkens the page, so its own background colour does not show.
export function assertPagePainted(image, what, { dimmed = false } = {}) {
  const colours = new Map();
  for (let i = 0; i < image.data.length; i += 4) {
    const key = (image.data[i] << 16) | (image.data[i + 1] << 8) | image.data[i + 2];
    colours.set(key, (colours.get(key) ?? 0) + 1);
  }
  const pixels = image.width * image.height;
  const background = colours.get(BACKGROUND) ?? 0;
  if (!dimmed) assert.ok(background > pixels * 0.01, `${what}: the page background covers ${background} of ${pixels} pixels`);
  assert.ok((colours.get(0xffffff) ?? 0) < pixels * 0.5, `${what}: mostly white, the page did not paint`);
  assert.ok(colours.size > 20, `${what}: only ${colours.size} colours, a blank view`);
}

const TITLE_BAR = 0x0f0c08;

function pixel(image, x, y) {
  const o = (y * image.width + x) * 4;
  return (image.data[o] << 16) | (image.data[o + 1] << 8) | image.data[o + 2];
}

// Grabs the display, cuts out the window (its rect as WebDriver reports it, clipped to the
// screen), checks it and writes it to artifacts/`name`. Returns the picture. The page draws
// its title bar across the whole window: until both top corners show it (or, under a modal's
// backdrop, the same colour), the view has not painted at the window's present size (a resize
// takes a moment to reach the screen).
export async function saveWindowShot(rig, session, name, { dimmed = false } = {}) {
  let picture;
  for (const end = Date.now() + 20000; ; ) {
    await session.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()))');
    const screen = captureDisplay(rig.display);
    const r = await session.manage().window().getRect();
    const x = Math.max(0, r.x);
    const y = Math.max(0, r.y);
    picture = crop(screen, { x, y, width: Math.min(r.width, screen.width - x), height: Math.min(r.height, screen.height - y) });
    const [left, right] = [pixel(picture, 1, 1), pixel(picture, picture.width - 2, 1)];
    if (left === right && (dimmed || left === TITLE_BAR)) break;
    if (Date.now() > end) assert.fail(`${name}: the title bar does not span the window; the view did not paint at its size`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  fs.mkdirSync(artifacts, { recursive: true });
  fs.writeFileSync(path.join(artifacts, name), PNG.sync.write(picture));
  assertPagePainted(picture, name, { dimmed });
  return picture;
}
