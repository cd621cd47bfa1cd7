// Routes, navigation targets and which screen a route shows.
import { encodePart } from './wellFormed';

export type Target = { type: 'screen' | 'page' | 'product' | 'url' | string; value: string };

export interface NavTab {
  id: string;
  label: string;
  target: Target;
  icon: { type: 'builtin' | 'sprite' | 'upload' | string; value: string };
  icon_url?: string;
}

export const BUILTIN_NAV: NavTab[] = [
  { id: 'home', label: 'Home', target: { type: 'screen', value: 'home' }, icon: { type: 'builtin', value: 'icon_676' } },
  { id: 'store', label: 'Store', target: { type: 'screen', value: 'store' }, icon: { type: 'builtin', value: 'icon_5201' } },
  { id: 'hiscores', label: 'Hiscores', target: { type: 'screen', value: 'hiscores' }, icon: { type: 'builtin', value: 'icon_4805' } },
  { id: 'vote', label: 'Vote', target: { type: 'screen', value: 'vote' }, icon: { type: 'builtin', value: 'tab_776' } },
  { id: 'market', label: 'Market', target: { type: 'screen', value: 'market' }, icon: { type: 'builtin', value: 'icon_5259' } },
  { id: 'news', label: 'News', target: { type: 'screen', value: 'news' }, icon: { type: 'builtin', value: 'tab_780' } },
  { id: 'wiki', label: 'Wiki', target: { type: 'page', value: 'wiki' }, icon: { type: 'sprite', value: '1094' } },
  { id: 'settings', label: 'Settings', target: { type: 'screen', value: 'settings' }, icon: { type: 'builtin', value: 'tab_785' } },
];

const SCREEN_ROUTES: Record<string, string> = {
  home: '/home',
  store: '/store',
  tokens: '/store/tokens',
  hiscores: '/hiscores',
  vote: '/vote',
  market: '/market',
  news: '/news',
  friends: '/friends',
  settings: '/settings',
};

/** The route a target leads to, or null (url targets and unknown kinds). */
export function targetRoute(t: Target | null | undefined): string | null {
  if (!t) return null;
  switch (t.type) {
    case 'screen':
      return SCREEN_ROUTES[t.value] ?? '/home';
    case 'page':
      return '/page/' + encodePart(t.value);
    case 'product':
      return '/store/item/' + encodePart(t.value);
    default:
      return null;
  }
}

/** The route of an address fragment: "/home" when empty. */
export function routeOfHash(hash: string): string {
  const r = hash.startsWith('#') ? hash.slice(1) : hash;
  return r === '' ? '/home' : r;
}

export type LinkAction = { route: string } | { open: string } | null;

/** What a link text does: open a web address, go to a route, or nothing. */
export function linkAction(link: string | null | undefined): LinkAction {
  if (!link) return null;
  if (link.startsWith('https://') || link.startsWith('http://')) return { open: link };
  if (!link.startsWith('launcher://')) return null;
  const [a, b, c] = link.slice('launcher://'.length).split('/');
  if (a === 'store' && b === 'category' && c) return { route: '/store/category/' + c };
  if (a === 'store' && b === 'product' && c) return { route: '/store/item/' + c };
  if (a === 'store') return { route: '/store' };
  if (a === 'tokens') return { route: '/store/tokens' };
  if (a === 'news') return { route: b ? '/news/' + b : '/news' };
  if (a === 'page' && b) return { route: '/page/' + b };
  return { route: '/home' };
}

function safeDecode(s: string): string {
  try {
    return decodeURIComponent(s);
  } catch {
    return s;
  }
}

export type Screen =
  | { screen: 'tokens' }
  | { screen: 'bonds' }
  | { screen: 'myShop' }
  | { screen: 'store'; category: string | null; item: string | null }
  | { screen: 'news'; id: string | null }
  | { screen: 'market' }
  | { screen: 'settings' }
  | { screen: 'wiki'; slug: string; section: string | null }
  | { screen: 'page'; slug: string; section: string | null }
  | { screen: 'hiscores' }
  | { screen: 'vote' }
  | { screen: 'friends' }
  | { screen: 'home' };

export const WIKI_SLUG = /^wiki(-[a-z0-9_-]+)?$/;

export function screenOf(route: string): Screen {
  const parts = route.split('/').slice(1).map(safeDecode);
  const [first, second] = parts;
  if (first === 'store') {
    if (parts.length === 2 && second === 'tokens') return { screen: 'tokens' };
    if (parts.length === 2 && second === 'bonds') return { screen: 'bonds' };
    if (parts.length === 2 && second === 'my-shop') return { screen: 'myShop' };
    const after = (word: string) => {
      const at = parts.indexOf(word, 1);
      return at > 0 && at + 1 < parts.length ? parts[at + 1] : null;
    };
    return { screen: 'store', category: after('category'), item: after('item') };
  }
  if (first === 'news' && parts.length <= 2) return { screen: 'news', id: second ?? null };
  if (parts.length === 1) {
    if (first === 'market') return { screen: 'market' };
    if (first === 'settings') return { screen: 'settings' };
    if (first === 'hiscores') return { screen: 'hiscores' };
    if (first === 'vote') return { screen: 'vote' };
    if (first === 'friends') return { screen: 'friends' };
  }
  if (first === 'page' && second && parts.length <= 3) {
    const section = parts[2] ?? null;
    return WIKI_SLUG.test(second) ? { screen: 'wiki', slug: second, section } : { screen: 'page', slug: second, section };
  }
  return { screen: 'home' };
}

/** The tab marked current for a route: the longest target route that equals it or prefixes it at a "/". */
export function currentTab(tabs: NavTab[], route: string): NavTab | null {
  const r = route.replace(/^\/page\/wiki-[^/]+/, '/page/wiki');
  let best: NavTab | null = null;
  let bestLen = -1;
  for (const tab of tabs) {
    const tr = targetRoute(tab.target);
    if (!tr) continue;
    if ((r === tr || r.startsWith(tr + '/')) && tr.length > bestLen) {
      best = tab;
      bestLen = tr.length;
    }
  }
  return best;
}
