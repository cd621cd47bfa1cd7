// The readers of api/ against the sample answers with wrong values (tests/wrongValues.ts): every
// call gives a record of sound values or an ApiError, never another exception, and what it gives
// holds no null entry in a list, no number that is not finite, and no text with a lone surrogate.
import { describe, expect, test } from 'vitest';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { ApiError, ServerApi } from '../../src/api/serverApi';
import { buildHome } from '../../src/api/homeModel';
import { wrongText } from '../wrongValues';

const sample = (name: string) => readFileSync(resolve(import.meta.dirname, '../../../sampledata', name + '.json'), 'utf8');

const ROW = { rank: 1, name: 'Zezima', game_mode: 0, xp_mode: 0, staff: 0, group: 'Frostbite', group_rank: 1, prestiges: 1, level: 2277, xp: 4.6e9 };
const BOARD = JSON.stringify({ board: 'overall', total: 2, page: 0, page_size: 25, rows: [ROW, { ...ROW, rank: 2, name: 'Woox', member_list: [{ name: 'a', game_mode: 4 }] }] });

/** Each call and the answer it reads. */
const CALLS: [string, string, (api: ServerApi) => Promise<unknown>][] = [
  ['store', sample('store'), (api) => api.store()],
  ['token packs', sample('token-packs'), (api) => api.tokenPacks()],
  ['bonds', sample('bonds'), (api) => api.bonds()],
  ['my shop', sample('my-shop'), (api) => api.myShop()],
  ['home', sample('home'), async (api) => buildHome((await api.home())!)],
  ['news', sample('news'), (api) => api.news()],
  ['navigation', sample('ui'), (api) => api.ui()],
  ['profiles', sample('profiles'), (api) => api.profiles()],
  ['wallet', sample('wallet'), (api) => api.wallet()],
  ['world status', sample('status'), (api) => api.status()],
  ['two-factor status', JSON.stringify(JSON.parse(sample('twofa')).status), (api) => api.twoFactorStatus()],
  ['vote', sample('vote'), (api) => api.vote()],
  ['hiscores meta', sample('hiscores-meta'), (api) => api.hiscoresMeta()],
  ['hiscores board', BOARD, (api) => api.hiscoresBoard('overall', 0)],
  ['hiscores groups', BOARD, (api) => api.hiscoresGroups('overall', 0, false)],
  ['hiscores player', sample('hiscores-player'), (api) => api.hiscoresPlayer('Zezima')],
  ['hiscores group', sample('hiscores-group'), (api) => api.hiscoresGroup('Frostbite')],
  ['hiscores activity', sample('hiscores-activity'), (api) => api.hiscoresActivity('Zezima')],
  ['offers', sample('trading-post-offers'), (api) => api.tradingPostOffers('rune')],
  ['trades', sample('trading-post-recent'), (api) => api.tradingPostRecent()],
  ['chat characters', sample('fc-characters'), (api) => api.fcCharacters()],
  ['chat messages', sample('fc-messages'), (api) => api.fcMessages(1001, 'Tarn Wick', 0)],
];

const LONE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(^|[^\uD800-\uDBFF])[\uDC00-\uDFFF]/;

/** The first unsound value in what a reader gave, as a path; null when all are sound. */
function unsound(v: unknown, path = '$'): string | null {
  if (typeof v === 'number') return Number.isFinite(v) ? null : path + ' is ' + v;
  if (typeof v === 'string') return LONE.test(v) ? path + ' holds a lone surrogate' : null;
  if (Array.isArray(v)) {
    for (let i = 0; i < v.length; i++) {
      if (v[i] === null || v[i] === undefined) return `${path}[${i}] is ${v[i]}`;
      const bad = unsound(v[i], `${path}[${i}]`);
      if (bad) return bad;
    }
    return null;
  }
  if (v && typeof v === 'object') {
    for (const [k, x] of Object.entries(v)) {
      const bad = unsound(x, path + '.' + k);
      if (bad) return bad;
    }
  }
  return null;
}

describe.each(CALLS)('%s', (name, body, call) => {
  test('reads the sound sample', async () => {
    const api = new ServerApi({ http: async () => ({ status: 200, body }) });
    const got = await call(api);
    expect(got).not.toBeNull();
    expect(unsound(got)).toBeNull();
  });

  // Time enough for a machine busy with other builds.
  test('reads 40 seeds of wrong values as sound values or an ApiError', { timeout: 60_000 }, async () => {
    for (let seed = 1; seed <= 40; seed++) {
      const text = wrongText(seed, name, body, 0.2)!;
      const api = new ServerApi({ http: async () => ({ status: 200, body: text }) });
      let got: unknown;
      try {
        got = await call(api);
      } catch (e) {
        if (e instanceof ApiError) continue;
        throw new Error(`seed ${seed}: ${e instanceof Error ? e.stack : String(e)}`);
      }
      const bad = unsound(got);
      if (bad) throw new Error(`seed ${seed}: ${bad}`);
    }
  });
});
