// Texts that go into addresses: `encodeURIComponent` throws on a lone surrogate (half of a
// UTF-16 pair), which a server value may hold; these helpers cannot throw.

// A pair, or a half of one alone; pairs are kept.
const SURROGATES = /[\uD800-\uDBFF][\uDC00-\uDFFF]|[\uD800-\uDFFF]/g;
const ANY_SURROGATE = /[\uD800-\uDFFF]/;

/** The text with every lone surrogate replaced by U+FFFD. */
export function wellFormed(s: string): string {
  if (!ANY_SURROGATE.test(s)) return s;
  return s.replace(SURROGATES, (m) => (m.length === 2 ? m : '\uFFFD'));
}

/** Whether the text has no lone surrogate. */
export const isWellFormed = (s: string): boolean => wellFormed(s) === s;

/** `encodeURIComponent` that cannot throw: a lone surrogate is encoded as U+FFFD. */
export function encodePart(s: string): string {
  return encodeURIComponent(wellFormed(String(s)));
}
