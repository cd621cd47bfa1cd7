// The store in the real launcher window against a real development server: product cards draw
// item icons from the core's render catalogue (a render folder in the home) and from the page's
// own icon renderer, and each store load hands the core the wanted list (items/wanted.txt).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { test } from 'node:test';
import { saveWindowShot } from '../lib/shots.mjs';
import { launcherSuite, signInFirstTime } from '../lib/suite.mjs';
import { until } from '../lib/window.mjs';

const USER = 'Shopper';
const PASSWORD = 'correct horse 42';
const ICON = fileURLToPath(new URL('../../../ui/public/icons/icon_676.png', import.meta.url));

let server;
let rig;
let session;

const home = (...parts) => path.join(rig.dirs.home, ...parts);

// The card picture of a product as drawn: its address and the size it loaded at.
const cardPicture = (title) =>
  session.executeScript(
    `const card = [...document.querySelectorAll('.card')].find((c) => c.querySelector('.card-title')?.textContent === arguments[0]);
     const img = card?.querySelector('.card-picture img');
     return img && img.complete && img.naturalWidth > 0 ? { src: img.src, width: img.naturalWidth, shown: img.width } : null;`,
    title,
  );

launcherSuite({
  user: USER,
  password: PASSWORD,
  prepare: () => {
    // The rune arrows' inventory icon, as the game client would have rendered it into the home.
    fs.mkdirSync(home('items', '892', 'icon'), { recursive: true });
    fs.writeFileSync(home('items', '892', 'icon', 'info.json'), JSON.stringify({ name: 'Rune arrow', time: 1, frames: 1 }));
    fs.copyFileSync(ICON, home('items', '892', 'icon', '00.png'));
  },
}, (s) => ({ server, rig, session } = s));

test('the store draws item icons from the core and the page, and the core gets the wanted list', async () => {
  await signInFirstTime(session, USER, PASSWORD);
  await session.executeScript('location.hash = "#/store/category/supplies"');

  // The core found the render folder: the card shows its first frame through the local-file address.
  // Until it has loaded the icon is laid out at 36x32; then at a whole multiple of its own size.
  const arrows = await until('the rune arrows icon at a whole multiple of its size', async () => {
    const p = await cardPicture('Rune arrows');
    return p && p.shown % p.width === 0 ? p : null;
  });
  assert.match(decodeURIComponent(arrows.src), /items\/892\/icon\/00\.png$/);

  // No render of the mask anywhere: the page draws its icon from the item's model.
  await session.executeScript('location.hash = "#/store"');
  const mask = await until('the mask icon', async () => {
    const p = await cardPicture('Frost dragon mask');
    return p && p.shown % p.width === 0 ? p : null;
  });
  assert.match(mask.src, /^blob:/);
  assert.deepEqual([mask.width, mask.shown], [72, 144], 'twice the 36x32 icon, drawn at twice that');

  // One line per product with an item: id, use animation, and the render instructions when given.
  await until('items/wanted.txt', () => fs.existsSync(home('items', 'wanted.txt')));
  assert.equal(fs.readFileSync(home('items', 'wanted.txt'), 'utf8'), '4151 -1 mask\n13190 -1\n892 426\n12845 -1\n');
  await saveWindowShot(rig, session, 'launcher-store.png');
});
