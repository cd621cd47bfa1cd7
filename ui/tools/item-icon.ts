// The item icon renderer as a command-line tool for staff and tests: the very module the page
// runs, in Node. Built into build/ui/tools/item-icon.mjs (npm run build:tools).
//
//   node item-icon.mjs MODEL.json OUT.png [--brightness B] [--outline 0|1|2] [--shadow RRGGBB] [--scale N] [--trim]
//
// Exit status: 0 written; 1 the model could not be read (the decoder's sentence); 2 usage;
// 3 "no picture" (no faces, no icon record, or trimmed to nothing).
import { readFileSync, writeFileSync } from 'node:fs';
import { PNG } from 'pngjs';
import { decodeModel, texturePng, type DecodedModel } from '../src/models/description';
import { itemIconPicture, iconTexture, NO_PICTURE, type IconOptions, type IconTexture, type Picture } from '../src/models/itemIcon';

const USAGE = 'usage: item-icon MODEL.json OUT.png [--brightness B] [--outline 0|1|2] [--shadow RRGGBB] [--scale N] [--trim]';

class UsageError extends Error {}

interface Args extends IconOptions {
  model: string;
  out: string;
  scale: number;
  trim: boolean;
}

export function parseArgs(argv: string[]): Args {
  const files: string[] = [];
  const a: Partial<Args> = { scale: 2, trim: false };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) throw new UsageError(`${arg} needs a value.`);
      return argv[++i];
    };
    if (arg === '--trim') a.trim = true;
    else if (arg === '--brightness') {
      const b = Number(value());
      if (!(b > 0 && b <= 4)) throw new UsageError('--brightness takes a number above 0 and at most 4.');
      a.brightness = b;
    } else if (arg === '--outline') {
      const o = value();
      if (!['0', '1', '2'].includes(o)) throw new UsageError('--outline takes 0, 1 or 2.');
      a.outline = Number(o) as 0 | 1 | 2;
    } else if (arg === '--shadow') {
      const s = value().replace(/^#/, '');
      if (!/^[0-9a-fA-F]{1,6}$/.test(s)) throw new UsageError('--shadow takes a colour RRGGBB in hexadecimal.');
      a.shadow = parseInt(s, 16);
    } else if (arg === '--scale') {
      const n = Number(value());
      if (!Number.isInteger(n) || n < 1 || n > 32) throw new UsageError('--scale takes a whole number from 1 to 32.');
      a.scale = n;
    } else if (arg.startsWith('--')) throw new UsageError(`Unknown option ${arg}.`);
    else files.push(arg);
  }
  if (files.length !== 2) throw new UsageError('Name one model file and one output file.');
  return { ...a, model: files[0], out: files[1] } as Args;
}

/** The model's textures at 128x128 as the icon samples them; a texture that is refused by its header or does not decode is left out. */
export function decodeTextures(model: DecodedModel): IconTexture[] {
  return model.textures.map((t) => {
    try {
      const png = PNG.sync.read(Buffer.from(texturePng(t.png)));
      const src: Picture = { width: png.width, height: png.height, data: new Uint8ClampedArray(png.data) };
      return iconTexture(src, t.opaque);
    } catch {
      return null;
    }
  });
}

export function encodePng(p: Picture): Buffer {
  const png = new PNG({ width: p.width, height: p.height });
  png.data = Buffer.from(p.data.buffer, p.data.byteOffset, p.data.length);
  return PNG.sync.write(png);
}

function main(argv: string[]): number {
  let args: Args;
  try {
    args = parseArgs(argv);
  } catch (e) {
    if (!(e instanceof UsageError)) throw e;
    process.stderr.write(e.message + '\n' + USAGE + '\n');
    return 2;
  }
  let model: DecodedModel;
  try {
    let text: string;
    try {
      text = readFileSync(args.model, 'utf8');
    } catch {
      throw new Error(`Cannot read ${args.model}.`);
    }
    let json: unknown;
    try {
      json = JSON.parse(text);
    } catch {
      throw new Error(`${args.model} is not JSON.`);
    }
    model = decodeModel(json);
  } catch (e) {
    process.stderr.write((e as Error).message + '\n');
    return 1;
  }
  const picture = itemIconPicture(model, decodeTextures(model), args);
  if (!picture) {
    process.stderr.write(NO_PICTURE + '\n');
    return 3;
  }
  try {
    writeFileSync(args.out, encodePng(picture));
  } catch {
    process.stderr.write(`Cannot write ${args.out}.\n`);
    return 1;
  }
  return 0;
}

process.exitCode = main(process.argv.slice(2));
