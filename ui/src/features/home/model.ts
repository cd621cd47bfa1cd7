// The home screen's rules: the event it shows, the featured cards, the character card's skills.
import type { HomeContent, HomeEvent } from '../../api/homeModel';
import type { Product, StoreRecord } from '../../api/storeModel';
import type { Profile } from '../../api/accountModel';

/** The page's own event, shown when the server names none. */
export const DEFAULT_EVENT: HomeEvent = {
  label: 'New event',
  title: 'Raids of the Undying',
  subtitle: 'Raids of the Undying — party up for the cursed shore',
  imageUrl: null,
  link: null,
  linkLabel: null,
};

export const DEFAULT_EVENT_ROUTE = '/news';

/** The featured row's product cards: the home's featured list, else the store's featured, else all. */
export function featuredCards(home: HomeContent | null, store: StoreRecord | null, count = 4): { tag: string | null; product: Product }[] {
  const n = Math.min(8, Math.max(1, Math.floor(Number.isFinite(count) ? count : 4)));
  let cards: { tag: string | null; product: Product }[];
  if (home && home.featured.length > 0) cards = home.featured.map((f) => ({ tag: f.tag || f.product.ribbon || null, product: f.product }));
  else {
    const all = store?.products ?? [];
    const featured = all.filter((p) => p.featured);
    cards = (featured.length > 0 ? featured : all).map((p) => ({ tag: p.tag || p.ribbon || null, product: p }));
  }
  return cards.slice(0, n);
}

/** The skills of the character card, in the order of their icons skills/skill_197.png to 203. */
export const SKILLS = [
  ['attack', 'Attack'],
  ['strength', 'Strength'],
  ['defence', 'Defence'],
  ['ranged', 'Ranged'],
  ['prayer', 'Prayer'],
  ['magic', 'Magic'],
  ['hitpoints', 'Hitpoints'],
] as const;

/** Each skill's level (Hitpoints 10 and the others 1 when unknown) and the total level (32). */
export function skillLevels(p: Profile | null): { key: string; name: string; icon: string; level: number }[] {
  const skills = p?.stats?.skills ?? {};
  const rows: { key: string; name: string; icon: string; level: number }[] = SKILLS.map(([key, name], i) => {
    const v = skills[key];
    return { key, name, icon: 'skills/skill_' + (197 + i) + '.png', level: typeof v === 'number' ? v : key === 'hitpoints' ? 10 : 1 };
  });
  const total = p?.stats?.total_level;
  rows.push({ key: 'total', name: 'Total level', icon: 'icons/tab_775.png', level: typeof total === 'number' ? total : 32 });
  return rows;
}
