import { describe, expect, test } from 'vitest';
import { BUILTIN_NAV, currentTab, linkAction, routeOfHash, screenOf, targetRoute } from '../../src/util/routes';

test.each([
  ['/store/tokens', { screen: 'tokens' }],
  ['/store/bonds', { screen: 'bonds' }],
  ['/store/my-shop', { screen: 'myShop' }],
  ['/store', { screen: 'store', category: null, item: null }],
  ['/store/category/weapons', { screen: 'store', category: 'weapons', item: null }],
  ['/store/item/abyssal%20whip', { screen: 'store', category: null, item: 'abyssal whip' }],
  ['/store/category/weapons/item/7', { screen: 'store', category: 'weapons', item: '7' }],
  ['/news', { screen: 'news', id: null }],
  ['/news/41', { screen: 'news', id: '41' }],
  ['/market', { screen: 'market' }],
  ['/settings', { screen: 'settings' }],
  ['/page/wiki', { screen: 'wiki', slug: 'wiki', section: null }],
  ['/page/wiki-items/Abyssal_whip', { screen: 'wiki', slug: 'wiki-items', section: 'Abyssal_whip' }],
  ['/page/Wiki-Items', { screen: 'page', slug: 'Wiki-Items', section: null }],
  ['/page/wikipedia', { screen: 'page', slug: 'wikipedia', section: null }],
  ['/page/getting-started/rules', { screen: 'page', slug: 'getting-started', section: 'rules' }],
  ['/page', { screen: 'home' }],
  ['/hiscores', { screen: 'hiscores' }],
  ['/vote', { screen: 'vote' }],
  ['/friends', { screen: 'friends' }],
  ['/home', { screen: 'home' }],
  ['/nowhere', { screen: 'home' }],
  ['/market/extra', { screen: 'home' }],
  ['/page/%E0%A4%A', { screen: 'page', slug: '%E0%A4%A', section: null }],
])('route %s', (route, screen) => expect(screenOf(route)).toEqual(screen));

test('an empty fragment is /home', () => {
  expect(routeOfHash('')).toBe('/home');
  expect(routeOfHash('#')).toBe('/home');
  expect(routeOfHash('#/store/tokens')).toBe('/store/tokens');
});

test.each([
  [{ type: 'screen', value: 'tokens' }, '/store/tokens'],
  [{ type: 'screen', value: 'friends' }, '/friends'],
  [{ type: 'screen', value: 'nope' }, '/home'],
  [{ type: 'page', value: 'a b/c' }, '/page/a%20b%2Fc'],
  [{ type: 'product', value: 'x/1' }, '/store/item/x%2F1'],
  [{ type: 'url', value: 'https://example.org' }, null],
])('target %j goes to %s', (t, route) => expect(targetRoute(t)).toBe(route));

describe('goLink', () => {
  test.each([
    ['https://example.org/a', { open: 'https://example.org/a' }],
    ['http://example.org', { open: 'http://example.org' }],
    ['launcher://store/category/weapons', { route: '/store/category/weapons' }],
    ['launcher://store/product/whip', { route: '/store/item/whip' }],
    ['launcher://store/category', { route: '/store' }],
    ['launcher://store', { route: '/store' }],
    ['launcher://tokens', { route: '/store/tokens' }],
    ['launcher://news/41', { route: '/news/41' }],
    ['launcher://news', { route: '/news' }],
    ['launcher://page/rules', { route: '/page/rules' }],
    ['launcher://page', { route: '/home' }],
    ['launcher://elsewhere', { route: '/home' }],
    ['HTTPS://example.org', null],
    ['javascript:alert(1)', null],
    ['/store', null],
    ['', null],
  ])('%s', (link, action) => expect(linkAction(link)).toEqual(action));
});

describe('current tab', () => {
  const tabs = [
    ...BUILTIN_NAV,
    { id: 'tokens', label: 'Tokens', target: { type: 'screen', value: 'tokens' }, icon: { type: 'builtin', value: 'x' } },
    { id: 'rules', label: 'Rules', target: { type: 'page', value: 'rules' }, icon: { type: 'builtin', value: 'x' } },
  ];
  test.each([
    ['/home', 'home'],
    ['/store/category/weapons', 'store'],
    ['/store/tokens', 'tokens'],
    ['/storefront', null],
    ['/page/wiki', 'wiki'],
    ['/page/wiki-items/Whip', 'wiki'],
    ['/page/rules/2', 'rules'],
    ['/page/rulesx', null],
    ['/friends', null],
  ])('%s marks %s', (route, id) => expect(currentTab(tabs, route)?.id ?? null).toBe(id));
});
