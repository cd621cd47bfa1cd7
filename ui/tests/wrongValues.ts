// Server answers with wrong values, for the tests that show the page holds: a seeded share of an
// answer's values replaced by null, a value of another type, a lone surrogate, a huge number or
// text, an emptied list, a null entry in a list, or a missing key. The same seed and answer
// always give the same faults, whatever order the answers come in.

/** mulberry32: a small seeded generator of numbers in [0, 1). */
export function generator(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export function hash(text: string): number {
  let h = 2166136261;
  for (let i = 0; i < text.length; i++) h = Math.imul(h ^ text.charCodeAt(i), 16777619);
  return h >>> 0;
}

// JSON cannot carry an infinite number or a lone surrogate as such: markers, put in as text below.
const HUGE = '\u0000huge\u0000';
const LONE = '\u0000lone\u0000';

const LONG_TEXT = 'Ω'.repeat(60_000);

/** A wrong value in place of `v`. */
function wrongFor(v: unknown, r: () => number): unknown {
  const pick = <T>(xs: T[]) => xs[Math.floor(r() * xs.length)];
  const common = [null, LONE, 'x' + LONE + '/', HUGE, -1e300, LONG_TEXT, {}, [], true, 0.5];
  if (typeof v === 'string') return pick([...common, 42, '']);
  if (typeof v === 'number') return pick([...common, '12', -1, 2 ** 62]);
  if (typeof v === 'boolean') return pick([...common, 'yes', 1]);
  if (Array.isArray(v)) return pick([...common, [null], {}, 'list']);
  return pick([...common, 'record', [1, 2]]);
}

/** The value with a share (`rate`) of what it holds made wrong; the top record itself stays. */
export function mutate(v: unknown, r: () => number, rate: number, depth = 0): unknown {
  if (depth > 0 && r() < rate) return wrongFor(v, r);
  if (Array.isArray(v)) {
    if (r() < rate / 2) return [];
    const out = v.map((x) => mutate(x, r, rate, depth + 1));
    if (r() < rate) out.splice(Math.floor(r() * (out.length + 1)), 0, null);
    return out;
  }
  if (v && typeof v === 'object') {
    const out: Record<string, unknown> = {};
    for (const [k, x] of Object.entries(v)) {
      if (r() < rate / 3) continue; // a missing key
      out[k] = mutate(x, r, rate, depth + 1);
    }
    return out;
  }
  return v;
}

/** The JSON text of an answer with wrong values for this seed and address; null when `body` is not JSON. */
export function wrongText(seed: number, address: string, body: string, rate = 0.12): string | null {
  let parsed: unknown;
  try {
    parsed = JSON.parse(body);
  } catch {
    return null;
  }
  const r = generator(hash(seed + ' ' + address));
  const text = JSON.stringify(mutate(parsed, r, rate));
  return text.split(JSON.stringify(HUGE)).join('1e400').split(LONE.replace(/\u0000/g, '\\u0000')).join('\\ud800');
}
