// The donator ranks' rules: amounts in the ranks' currency, a character's current and next rank,
// and how far it is between them. Pure, for the ranks panel of the store and the token packs.
import type { DonatorRank } from '../api/storeModel';

/** The currency sign of the ranks: the first rank's money text without its amount. */
export function currencyPrefix(ranks: DonatorRank[]): string {
  return (ranks[0]?.min ?? '').replace(/[\d.,\s]+$/, '');
}

/** Cents as the panel writes them: the prefix and the amount with two decimals. */
export function rankAmount(prefix: string, cents: number): string {
  return prefix + (cents / 100).toFixed(2);
}

/** The last rank whose minimum the total reaches, or null. */
export function currentRank(ranks: DonatorRank[], donatedCents: number): DonatorRank | null {
  let found: DonatorRank | null = null;
  for (const r of ranks) if (r.min_cents <= donatedCents) found = r;
  return found;
}

/** The first rank whose minimum is above the total, or null at the top. */
export function nextRank(ranks: DonatorRank[], donatedCents: number): DonatorRank | null {
  return ranks.find((r) => r.min_cents > donatedCents) ?? null;
}

export interface RankProgress {
  current: DonatorRank | null;
  next: DonatorRank | null;
  /** From the current rank's minimum (0 without one) to the next one's, 0 to 1. */
  fraction: number;
  /** "<donated> / <next minimum>" */
  label: string;
  /** "<rest> to go" */
  toGo: string;
}

export function rankProgress(ranks: DonatorRank[], donatedCents: number): RankProgress {
  const prefix = currencyPrefix(ranks);
  const current = currentRank(ranks, donatedCents);
  const next = nextRank(ranks, donatedCents);
  if (!next) return { current, next, fraction: 1, label: '', toGo: '' };
  const from = current?.min_cents ?? 0;
  const span = next.min_cents - from;
  const fraction = span > 0 ? Math.min(1, Math.max(0, (donatedCents - from) / span)) : 1;
  return {
    current,
    next,
    fraction,
    label: rankAmount(prefix, donatedCents) + ' / ' + rankAmount(prefix, next.min_cents),
    toGo: rankAmount(prefix, next.min_cents - donatedCents) + ' to go',
  };
}

/** The rank's colour for CSS: "#" and its six digits, else yellow. */
export function rankColour(r: DonatorRank): string {
  return r.colour && /^[0-9a-fA-F]{6}$/.test(r.colour) ? '#' + r.colour : 'var(--yellow)';
}

/** A minimum for the benefits table's column heads: without a trailing ".00" or ",00". */
export function shortMinimum(min: string): string {
  return min.replace(/[.,]00$/, '');
}
