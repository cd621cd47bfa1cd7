// Colour counts of pictures of the real window. A pixel-art texture scaled by whole pixels
// shows only the colours of its tile; one smoothed by the scaler blends neighbouring pixels
// into dozens of in-between colours. So the colours of an area that only the texture covers
// tell a crisp texture from a blurred one, at any scale.
//
// Pictures are pngjs PNG objects ({width, height, data} as RGBA bytes): what lib/xwd.mjs's
// captureDisplay and crop give, or a PNG file read with readPicture. Areas are
// {x, y, width, height} in the picture's own pixels (device pixels, not CSS pixels).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { PNG } from 'pngjs';

// A PNG object, a PNG file's bytes, or its path.
export function readPicture(source) {
  if (source instanceof PNG || (source && source.data && source.width && source.height)) return source;
  return PNG.sync.read(Buffer.isBuffer(source) ? source : fs.readFileSync(source));
}

function clip(picture, area) {
  const a = area ?? { x: 0, y: 0, width: picture.width, height: picture.height };
  const x0 = Math.max(0, Math.floor(a.x));
  const y0 = Math.max(0, Math.floor(a.y));
  const x1 = Math.min(picture.width, Math.floor(a.x + a.width));
  const y1 = Math.min(picture.height, Math.floor(a.y + a.height));
  if (x1 <= x0 || y1 <= y0) throw new Error(`the area ${JSON.stringify(a)} is outside the ${picture.width}x${picture.height} picture`);
  return { x0, y0, x1, y1 };
}

// Each opaque colour of the area (0xRRGGBB) and how many pixels have it. Fully transparent
// pixels (a tile's cut corner) are left out; the others count by their colour alone.
export function colourCounts(source, area) {
  const picture = readPicture(source);
  const { x0, y0, x1, y1 } = clip(picture, area);
  const counts = new Map();
  for (let y = y0; y < y1; y++) {
    for (let x = x0; x < x1; x++) {
      const o = (y * picture.width + x) * 4;
      if (picture.data[o + 3] === 0) continue;
      const key = (picture.data[o] << 16) | (picture.data[o + 1] << 8) | picture.data[o + 2];
      counts.set(key, (counts.get(key) ?? 0) + 1);
    }
  }
  return counts;
}

// How many distinct colours the area (the whole picture without one) shows.
export function distinctColours(source, area) {
  return colourCounts(source, area).size;
}

const hex = (c) => '#' + c.toString(16).padStart(6, '0');

// Asserts that the area keeps a texture's few colours: at most `max` distinct ones and, with
// `palette` (a tile's colours: a Map such as colourCounts of its PNG file, a Set or an array), none outside it. `what`
// names the area in the message.
export function assertFewColours(source, area, { max, palette, what = 'the area' }) {
  const counts = colourCounts(source, area);
  const known = palette && new Set(palette instanceof Map ? palette.keys() : palette);
  const foreign = known ? [...counts.keys()].filter((c) => !known.has(c)) : [];
  const top = [...counts.entries()].sort((a, b) => b[1] - a[1]).slice(0, 8).map(([c, n]) => `${hex(c)}×${n}`).join(' ');
  if (max !== undefined) assert.ok(counts.size <= max, `${what}: ${counts.size} colours, at most ${max} expected (a smoothed texture); most common: ${top}`);
  if (palette) assert.equal(foreign.length, 0, `${what}: ${foreign.length} colours not in the tile, e.g. ${foreign.slice(0, 6).map(hex).join(' ')}`);
  return counts.size;
}

// The share (0 to 1) of the area's `scale`×`scale` blocks whose pixels are all one colour: a
// picture enlarged by whole pixels at that device scale is made of such blocks (about 1), a
// smoothed one only where its neighbouring pixels were equal anyway. The blocks are counted
// from each offset within one block and the best offset wins, so the area need not start on a
// picture pixel.
export function wholePixelShare(source, area, scale) {
  const picture = readPicture(source);
  const { x0, y0, x1, y1 } = clip(picture, area);
  const at = (x, y) => {
    const o = (y * picture.width + x) * 4;
    return (picture.data[o] << 16) | (picture.data[o + 1] << 8) | picture.data[o + 2];
  };
  let best = 0;
  for (let dy = 0; dy < scale; dy++) {
    for (let dx = 0; dx < scale; dx++) {
      let blocks = 0;
      let whole = 0;
      for (let y = y0 + dy; y + scale <= y1; y += scale) {
        for (let x = x0 + dx; x + scale <= x1; x += scale) {
          blocks++;
          const c = at(x, y);
          let same = true;
          for (let j = 0; j < scale && same; j++) for (let i = 0; i < scale && same; i++) same = at(x + i, y + j) === c;
          if (same) whole++;
        }
      }
      if (blocks) best = Math.max(best, whole / blocks);
    }
  }
  return best;
}
