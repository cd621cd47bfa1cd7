// The picture of a Trading Post item, tried in order: the item-picture service (its address is
// the server's configuration; none configured skips it), the page's own icon of the item, then
// the item's pictures as the store finds them.

import { encodePart } from '../api/read';

/** The service's address for an item name: spaces become "_", escaped, with ".png"; none without a name. */
export function servicePictureUrl(base: string, item: unknown): string | null {
  if (typeof item !== 'string' || item.trim() === '') return null;
  return base + encodePart(item.replace(/ /g, '_')) + '.png';
}

export interface ItemPictureSources {
  /** The page's own trimmed icon of the item (an address), or null. */
  pageIcon(objId: number): Promise<string | null>;
  /** The store's icon-sized picture of the item (an address), or null. */
  storeIcon(objId: number): Promise<string | null>;
}

/** The picture after the service: the page's icon, else the store's; null for none. */
export async function fallbackPicture(s: ItemPictureSources, objId: number | null | undefined): Promise<string | null> {
  if (typeof objId !== 'number' || !Number.isInteger(objId) || objId < 0) return null;
  const own = await s.pageIcon(objId).catch(() => null);
  if (own) return own;
  return s.storeIcon(objId).catch(() => null);
}
