// Which picture a product gets, for every screen that shows products (store cards and detail,
// home, content pages, the personal shop). The sources are tried in a fixed order; each answer
// is kept while the page lives, per object id or address, and shared by concurrent askers, so a
// grid of forty cards asks the core or the server once per item. Failures count as no picture.
import type { HttpAnswer, RenderSet } from '../host/commands';

export type ProductPicture =
  | { kind: 'icon'; src: string }
  | { kind: 'media'; src: string }
  | { kind: 'renders'; frames: string[]; delays: number[] | null };

/** What the choice reads of a product (the store's `Product` has all of it). */
export interface PictureProduct {
  mediaUrl: string | null;
  iconUrl: string | null;
  objId: number | null;
  renders: { item: string | null };
}

export interface PictureSources {
  /** The core's render of an item (`render_set`, no name); frames as loadable addresses. */
  coreRender(kind: 'icon' | 'item', objId: number): Promise<RenderSet | null>;
  /** The page's own icon of the item (an address), or null. */
  pageIcon(objId: number): Promise<string | null>;
  /** The page's own turntable of the item's model, or null. */
  turntable(objId: number): Promise<RenderSet | null>;
  /** A GET to the game server through the host (a path, as `http` takes it). */
  get(path: string): Promise<HttpAnswer>;
  /** A server path or address as a loadable address (`serverUrl`). */
  serverUrl(path: string): string;
}

const SERVER_RENDER = /^\/launcher\/v2\/render\/\d+\/\w+\.png$/;

/** The path of a server render address (any host, any query), or null when it is not one. */
export function serverRenderPath(address: string): string | null {
  let path: string;
  if (/^https?:\/\//.test(address)) {
    try {
      path = new URL(address).pathname;
    } catch {
      return null;
    }
  } else path = address.split(/[?#]/)[0];
  return SERVER_RENDER.test(path) ? path : null;
}

export class ProductPictures {
  private readonly kept = new Map<string, Promise<unknown>>();

  constructor(private readonly sources: PictureSources) {}

  /** Made once per key; a failure is kept as null. */
  private once<T>(key: string, make: () => Promise<T | null>): Promise<T | null> {
    let p = this.kept.get(key) as Promise<T | null> | undefined;
    if (!p) {
      p = make().catch((e) => {
        console.warn('picture unavailable:', key, e);
        return null;
      });
      this.kept.set(key, p);
    }
    return p;
  }

  private core(kind: 'icon' | 'item', objId: number): Promise<RenderSet | null> {
    return this.once('core:' + kind + ':' + objId, async () => {
      const set = await this.sources.coreRender(kind, objId);
      return set && set.frames.length > 0 ? set : null;
    });
  }

  /** The product's picture; `iconsOnly` for cards that must stay small. */
  async choose(p: PictureProduct, iconsOnly = false): Promise<ProductPicture | null> {
    const s = this.sources;
    if (p.mediaUrl) return { kind: 'media', src: s.serverUrl(p.mediaUrl) };
    if (p.iconUrl) return { kind: 'icon', src: s.serverUrl(p.iconUrl) };
    const id = p.objId;
    if (id !== null) {
      const rendered = await this.core('icon', id);
      if (rendered) return { kind: 'icon', src: rendered.frames[0] };
      const own = await this.once('page-icon:' + id, () => s.pageIcon(id));
      if (own) return { kind: 'icon', src: own };
    }
    if (iconsOnly) return null;
    if (id !== null) {
      const turning = await this.once('turntable:' + id, () => s.turntable(id));
      if (turning && turning.frames.length > 0) return { kind: 'renders', frames: turning.frames, delays: turning.delays };
    }
    if (p.renders.item) return this.serverRender(p.renders.item);
    if (id !== null) {
      const item = await this.core('item', id);
      if (item) return { kind: 'renders', frames: item.frames, delays: item.delays };
    }
    return null;
  }

  /**
   * A server render: its description (the .json beside the .png) gives the frames when it has two
   * or more; otherwise the picture at the address itself.
   */
  serverRender(address: string): Promise<ProductPicture | null> {
    return this.once('server:' + address, async () => {
      const s = this.sources;
      const full = s.serverUrl(address);
      const single: ProductPicture = { kind: 'renders', frames: [full], delays: null };
      const path = serverRenderPath(address);
      if (!path) return single;
      let answer: HttpAnswer;
      try {
        answer = await s.get(path.slice(0, -'.png'.length) + '.json');
      } catch {
        return single;
      }
      if (answer.status !== 200) return single;
      let d: any;
      try {
        d = JSON.parse(answer.body);
      } catch {
        return single;
      }
      const count = d && typeof d.frames === 'number' && Number.isInteger(d.frames) ? d.frames : 0;
      const base = d && typeof d.frame_url === 'string' && d.frame_url !== '' ? d.frame_url : null;
      if (count < 2 || !base) return single;
      // A frame address that is a path is on the render's own server.
      const joined = base.startsWith('http') ? base : /^https?:\/\//.test(full) ? new URL(full).origin + base : s.serverUrl(base);
      const delays = Array.isArray(d.info?.delays) ? d.info.delays.filter((x: unknown) => typeof x === 'number' && x >= 0) : null;
      return { kind: 'renders', frames: Array.from({ length: count }, (_, i) => joined + i), delays };
    });
  }
}

/** How long frame `i` of a render set stays before the next one (ms); the first advance is at 100 ms. */
export function frameDelay(set: { frames: string[]; delays: number[] | null }, i: number, first: boolean): number {
  if (first) return 100;
  const d = set.delays?.[i];
  if (set.delays && typeof d === 'number') return d * 20;
  return Math.max(40, 3000 / set.frames.length);
}

/** The largest whole multiple of a picture's size that fits the box (at least 1). */
export function pixelScale(natural: { width: number; height: number }, box: { width: number; height: number }): number {
  if (!(natural.width > 0) || !(natural.height > 0)) return 1;
  return Math.max(1, Math.floor(Math.min(box.width / natural.width, box.height / natural.height)));
}
