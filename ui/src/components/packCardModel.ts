// What a pack card shows that is worked out: its picture, its percentage and its price per 1,000.
import { moneyText, perThousandCents, type TokenPack } from '../api/packsModel';

/** A card's picture: its own, else the page's pack art by position (the sixth beyond six). */
export function packArt(p: TokenPack, index: number): { url: string; own: boolean } {
  if (p.artUrl) return { url: p.artUrl, own: true };
  return { url: 'tokens/pack-' + Math.min(6, Math.max(1, index + 1)) + '.png', own: false };
}

/** The percentage chip's number: the pack's own, else worked out from the old price; 0 for none. */
export function percentOf(p: TokenPack): number {
  if (p.percentOff > 0) return p.percentOff;
  if (p.wasCents !== null && p.wasCents > 0) return Math.max(0, Math.round(100 * (1 - p.priceCents / p.wasCents)));
  return 0;
}

/** "€9.08 per 1,000 tokens", always in euros; empty for a pack without tokens. */
export function perThousandText(p: TokenPack): string {
  const cents = perThousandCents(p.priceCents, p.total);
  return cents === null ? '' : moneyText(cents, 'EUR') + ' per 1,000 tokens';
}
