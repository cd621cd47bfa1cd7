// Item icons in the page: the model's textures decoded through the canvas, the icon drawn by
// ItemIconRenderer and written as a PNG through the canvas. Each item and trim choice once.
import { decodeModel, texturePng, type DecodedModel } from './description';
import { iconTexture, itemIconPicture, type IconOptions, type IconTexture, type Picture } from './itemIcon';

/**
 * A texture's PNG (Base64) decoded as a bitmap, once its header shows it within the size limit;
 * null (with a warning) when it is refused or does not decode.
 */
export async function textureBitmap(base64: string, options: ImageBitmapOptions = {}): Promise<ImageBitmap | null> {
  try {
    const bytes = texturePng(base64);
    return await createImageBitmap(new Blob([bytes as Uint8Array<ArrayBuffer>], { type: 'image/png' }), options);
  } catch (e) {
    console.warn('texture left out:', e instanceof Error ? e.message : String(e));
    return null;
  }
}

/** A texture's PNG (Base64) decoded to its own pixels; null when it is refused or does not decode. */
export async function decodePng(base64: string): Promise<Picture | null> {
  const bitmap = await textureBitmap(base64, { premultiplyAlpha: 'none', colorSpaceConversion: 'none' });
  if (!bitmap) return null;
  try {
    const c = document.createElement('canvas');
    c.width = bitmap.width;
    c.height = bitmap.height;
    const ctx = c.getContext('2d', { willReadFrequently: true })!;
    ctx.drawImage(bitmap, 0, 0);
    const img = ctx.getImageData(0, 0, c.width, c.height);
    return { width: img.width, height: img.height, data: img.data };
  } catch {
    return null;
  } finally {
    bitmap.close();
  }
}

/**
 * The model's textures at 128x128 as the icon samples them (null where one is refused or does
 * not decode). One at a time, so that at most one full-size texture is held at once.
 */
export async function pageIconTextures(model: DecodedModel): Promise<IconTexture[]> {
  const out: IconTexture[] = [];
  for (const t of model.textures) {
    const p = await decodePng(t.png);
    out.push(p ? iconTexture(p, t.opaque) : null);
  }
  return out;
}

/**
 * The picture as PNG bytes. Encoded at once through toDataURL rather than toBlob: Chromium's
 * toBlob waits for an idle moment of the page, up to a second a picture, and a busy machine gives
 * none (a turntable of 100 pictures then took 100 seconds).
 */
export async function pictureToPng(p: Picture): Promise<Blob> {
  const c = document.createElement('canvas');
  c.width = p.width;
  c.height = p.height;
  c.getContext('2d')!.putImageData(new ImageData(p.data, p.width, p.height), 0, 0);
  const url = c.toDataURL('image/png');
  const head = 'data:image/png;base64,';
  if (!url.startsWith(head)) throw new Error('The picture could not be made.');
  const text = atob(url.slice(head.length));
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return new Blob([bytes], { type: 'image/png' });
}

/** The icon's pixels for a model description (scaled 2 times unless `scale` says otherwise); null for no picture. */
export async function itemIconPixels(description: unknown, opts: IconOptions & { trim?: boolean; scale?: number } = {}): Promise<Picture | null> {
  const model = decodeModel(description);
  if (!model.icon || model.faceCount === 0) return null;
  return itemIconPicture(model, await pageIconTextures(model), opts);
}

/**
 * Item icons for the screens: `get(id, trim)` gives an address of the icon's PNG (2 times the
 * 36x32 icon, cut to what was drawn with trim), or null for no picture (no model, no faces, no
 * icon record, nothing drawn when trimmed, or any failure). Each item and trim choice is made
 * once while the page lives; concurrent askers share one making.
 */
export class ItemIcons {
  private readonly made = new Map<string, Promise<string | null>>();

  constructor(
    private readonly load: (id: number) => Promise<unknown | null>,
    private readonly options: IconOptions = {},
  ) {}

  get(id: number, trim = false): Promise<string | null> {
    const key = id + (trim ? ':trim' : '');
    let p = this.made.get(key);
    if (!p) {
      p = this.make(id, trim);
      this.made.set(key, p);
    }
    return p;
  }

  private async make(id: number, trim: boolean): Promise<string | null> {
    try {
      const description = await this.load(id);
      if (!description) return null;
      const picture = await itemIconPixels(description, { ...this.options, trim, scale: 2 });
      return picture ? URL.createObjectURL(await pictureToPng(picture)) : null;
    } catch (e) {
      console.warn('item icon unavailable:', e instanceof Error ? e.message : String(e));
      return null;
    }
  }
}
