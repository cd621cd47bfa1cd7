// Captures the X display the way a person sees it (xwd) and decodes its true-colour image,
// so the real window can be checked and saved as PNG.
import { execFileSync } from 'node:child_process';
import { PNG } from 'pngjs';

export function captureDisplay(display) {
  const data = execFileSync('xwd', ['-root', '-silent', '-display', display], { maxBuffer: 64 << 20 });
  const u32 = (offset) => data.readUInt32BE(offset);
  const headerSize = u32(0);
  const [width, height] = [u32(16), u32(20)];
  const byteOrder = u32(28);
  const bitsPerPixel = u32(44);
  const bytesPerLine = u32(48);
  const ncolors = u32(76);
  if (bitsPerPixel !== 24 && bitsPerPixel !== 32) throw new Error(`xwd gave ${bitsPerPixel} bits per pixel`);
  const bytes = bitsPerPixel / 8;
  const start = headerSize + ncolors * 12;
  const image = new PNG({ width, height });
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const p = start + y * bytesPerLine + x * bytes;
      const v = byteOrder === 0 ? data.readUIntLE(p, bytes) : data.readUIntBE(p, bytes);
      const o = (y * width + x) * 4;
      image.data[o] = (v >> 16) & 0xff;
      image.data[o + 1] = (v >> 8) & 0xff;
      image.data[o + 2] = v & 0xff;
      image.data[o + 3] = 255;
    }
  }
  return image;
}

export function crop(image, { x, y, width, height }) {
  const out = new PNG({ width, height });
  PNG.bitblt(image, out, x, y, width, height, 0, 0);
  return out;
}
