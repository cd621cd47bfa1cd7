// The readers every typed record uses on server answers: a value of the wrong type becomes an
// absent one here, at the edge, so views never meet a number where they expect a text, a null
// in a list, or a text that cannot go into an address.

import { wellFormed } from '../util/wellFormed';

export { encodePart, isWellFormed, wellFormed } from '../util/wellFormed';

export type Json = Record<string, unknown>;

export const isRecord = (v: unknown): v is Json => typeof v === 'object' && v !== null && !Array.isArray(v);

/** The longest text the page keeps of one server value; longer ones are cut. */
export const MAX_TEXT = 10_000;

/** A text, well formed and at most `max` characters; anything else null. */
export function textOrNull(v: unknown, max = MAX_TEXT): string | null {
  if (typeof v !== 'string') return null;
  return wellFormed(v.length > max ? v.slice(0, max) : v);
}

/** A text as `textOrNull`, else `fallback` (empty by default). */
export function textOr(v: unknown, fallback = '', max = MAX_TEXT): string {
  return textOrNull(v, max) ?? fallback;
}

/** A finite number within the safe integers' range; anything else null. */
export function numberOrNull(v: unknown): number | null {
  return typeof v === 'number' && Number.isFinite(v) && Math.abs(v) <= Number.MAX_SAFE_INTEGER ? v : null;
}

/** A finite number, else `fallback`. */
export function numberOr(v: unknown, fallback = 0): number {
  return numberOrNull(v) ?? fallback;
}

/** A whole number at least `min` (0 by default), else null. */
export function countOrNull(v: unknown, min = 0): number | null {
  const n = numberOrNull(v);
  return n !== null && Number.isInteger(n) && n >= min ? n : null;
}

export const boolOr = (v: unknown, fallback = false): boolean => (typeof v === 'boolean' ? v : fallback);

/** An identifier: a text or a whole number, as the server gives it; else null. */
export function idOrNull(v: unknown): string | number | null {
  if (typeof v === 'number') return Number.isSafeInteger(v) ? v : null;
  const t = textOrNull(v, 200);
  return t !== null && t !== '' ? t : null;
}

/** A list's records: not a list reads as empty, entries that are not records are dropped. */
export function records(v: unknown, max = 1000): Json[] {
  return Array.isArray(v) ? v.filter(isRecord).slice(0, max) : [];
}

/** A list's texts: not a list reads as empty, entries that are not texts are dropped. */
export function texts(v: unknown, max = 1000): string[] {
  return Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string').slice(0, max).map((x) => wellFormed(x)) : [];
}

/** A record's own entries whose values pass `read` (others dropped); not a record reads as empty. */
export function recordOf<T>(v: unknown, read: (x: unknown) => T | null): Record<string, T> {
  const out: Record<string, T> = {};
  if (!isRecord(v)) return out;
  for (const [k, x] of Object.entries(v)) {
    const r = read(x);
    if (r !== null) out[wellFormed(k)] = r;
  }
  return out;
}

// ---- answers read by shape ----

/**
 * The shape of a record: each key's kind. "text", "num" (finite), "count" (whole, not negative),
 * "bool", "time" (a text or a number), "id" (a text or a whole number), "texts", "nums", a
 * record's shape, `[shape]` for a list of records, `{ '*': kind }` for a record of values of one
 * kind. A value of another kind is left out, as a missing one is.
 */
export type Kind = 'text' | 'num' | 'count' | 'bool' | 'time' | 'id' | 'texts' | 'nums' | Shape | [Shape];
export interface Shape {
  [key: string]: Kind;
}

function readKind(kind: Kind, v: unknown): unknown {
  switch (kind) {
    case 'text':
      return textOrNull(v);
    case 'num':
      return numberOrNull(v);
    case 'count':
      return countOrNull(v);
    case 'bool':
      return typeof v === 'boolean' ? v : null;
    case 'time':
      return numberOrNull(v) ?? textOrNull(v, 100);
    case 'id':
      return idOrNull(v);
    case 'texts':
      return Array.isArray(v) ? texts(v) : null;
    case 'nums':
      return Array.isArray(v) ? v.filter((x) => numberOrNull(x) !== null).slice(0, 1000) : null;
  }
  if (Array.isArray(kind)) return Array.isArray(v) ? records(v).map((r) => readShape(kind[0], r)) : null;
  const each = kind['*'];
  if (each !== undefined) return isRecord(v) ? recordOf(v, (x) => readKind(each, x)) : null;
  return isRecord(v) ? readShape(kind, v) : null;
}

/** The record's keys of the shape, each read to its kind; wrong or missing ones are absent. */
export function readShape(shape: Shape, v: unknown): Json {
  const out: Json = {};
  if (!isRecord(v)) return out;
  for (const [key, kind] of Object.entries(shape)) {
    const r = readKind(kind, v[key]);
    if (r !== null && r !== undefined) out[key] = r;
  }
  return out;
}
