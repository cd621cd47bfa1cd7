// A Trading Post item's picture on screen (24×22, pixel-exact): the service's picture while it
// loads, else the fallback chain of itemPicture.ts.
import { useEffect, useState } from 'preact/hooks';
import type { Frame } from '../frame/controller';
import { useFrame } from '../frame/context';
import { ItemIcons } from '../models/index';
import { fallbackPicture, servicePictureUrl, type ItemPictureSources } from './itemPicture';
import { PagePictures } from './ProductPicture';

/** The page's sources for the fallback: one per frame (`frame.use(ItemPictures)`), answers shared. */
export class ItemPictures implements ItemPictureSources {
  private icons: ItemIcons;
  private kept = new Map<number, Promise<string | null>>();
  constructor(private frame: Frame) {
    this.icons = new ItemIcons((id) => frame.api.model('item', id));
  }
  pageIcon(objId: number): Promise<string | null> {
    return this.icons.get(objId, true);
  }
  async storeIcon(objId: number): Promise<string | null> {
    const p = await this.frame.use(PagePictures).choose({ mediaUrl: null, iconUrl: null, objId, renders: { item: null } }, true);
    return p && p.kind !== 'renders' ? p.src : null;
  }
  /** The fallback picture of an item, made once. */
  fallback(objId: number | null | undefined): Promise<string | null> {
    if (typeof objId !== 'number') return Promise.resolve(null);
    let p = this.kept.get(objId);
    if (!p) this.kept.set(objId, (p = fallbackPicture(this, objId)));
    return p;
  }
}

export function ItemPicture({ item, objId, serviceBase }: { item: unknown; objId?: number | null; serviceBase: string | null }) {
  const frame = useFrame();
  const service = serviceBase ? servicePictureUrl(frame.serverUrl(serviceBase), item) : null;
  const name = typeof item === 'string' ? item : '';
  // Addresses that failed to load: the service's moves on to the fallback, a failed fallback shows nothing.
  const [dead, setDead] = useState<string[]>([]);
  const [fallback, setFallback] = useState<string | null>(null);
  const useService = service !== null && !dead.includes(service);
  useEffect(() => {
    if (useService) return;
    let live = true;
    void frame
      .use(ItemPictures)
      .fallback(objId)
      .then((src) => live && setFallback(src));
    return () => {
      live = false;
    };
  }, [useService, objId, frame]);
  const chosen = useService ? service : fallback;
  const src = chosen && !dead.includes(chosen) ? chosen : null;
  return (
    <span class="item-picture" data-source={src === null ? 'none' : useService ? 'service' : 'fallback'}>
      {src && <img src={src} alt={name} width={24} height={22} loading="lazy" onError={() => setDead((d) => [...d, src])} />}
    </span>
  );
}
