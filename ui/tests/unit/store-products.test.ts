// The store's product rules: both server forms in the page's form, the sale rule, the state of a
// product, which products are listed, the description as plain text.
import { describe, expect, test } from 'vitest';
import { convertStore, type Product } from '../../src/api/storeModel';
import { listedProducts, pickedProduct, plainDescription, productRoute, productState, emptyText, olderCheckoutDialog, buyButtonLabel } from '../../src/features/store/model';

const current = (p: Record<string, unknown>) => convertStore({ products: [{ id: 1, title: 'T', ...p }] }, 'v2').products[0];
const older = (i: Record<string, unknown>) => convertStore({ items: [{ id: 'a', name: 'N', obj_id: 5, ...i }] }, 'v1').products[0];

describe('the current store', () => {
  test.each<[string, Record<string, unknown>, Partial<Product>]>([
    ['a bare product', {}, {
      id: '1', title: 'T', description: '', category: '', priceTokens: null, wasTokens: null, money: null, wasMoney: null,
      percentOff: 0, saleEndsAt: null, tag: null, ribbon: null, featured: false, isNew: false, stockLeft: null, limited: false,
      endsAt: null, limitPerAccount: null, maxQuantity: 1, minRank: null, imageUrl: null, mediaUrl: null, iconUrl: null,
      renders: { item: null, worn: null, use: null }, objId: null, useAnim: -1, recipe: '', legacy: false,
    }],
    ['on sale: the now price, the old one struck, the end',
      { price_tokens: 1200, price_now_tokens: 900, sale_price_tokens: 900, percent_off: 25, sale_ends_at: 'E' },
      { priceTokens: 900, wasTokens: 1200, percentOff: 25, saleEndsAt: 'E' }],
    ['a now price without a sale price is not a sale',
      { price_tokens: 1200, price_now_tokens: 900, percent_off: 25, sale_ends_at: 'E' },
      { priceTokens: 900, wasTokens: null, percentOff: 0, saleEndsAt: null }],
    ['a sale price that is not below is not a sale',
      { price_tokens: 900, price_now_tokens: 900, sale_price_tokens: 900, percent_off: 10 },
      { priceTokens: 900, wasTokens: null, percentOff: 0 }],
    ['"New" wins over the tag', { new: true, tag: 'Rare' }, { tag: 'New', isNew: true }],
    ['the tag otherwise', { tag: 'Rare' }, { tag: 'Rare', isNew: false }],
    ['limited only when true', { limited: 'yes', stock_left: 0, available_until: 'U' }, { limited: false, stockLeft: 0, endsAt: 'U' }],
    ['max quantity at least 1', { max_quantity: 0, limit_per_account: 2 }, { maxQuantity: 1, limitPerAccount: 2 }],
    ['image and icon from the renders when not given',
      { renders: { item: '/r/item.png', icon: '/r/icon.png', worn: '/r/worn.png' } },
      { imageUrl: '/r/item.png', iconUrl: '/r/icon.png', renders: { item: '/r/item.png', worn: '/r/worn.png', use: null } }],
    ['image and icon given', { image_url: '/i.png', icon_url: '/c.png', renders: { item: '/r.png', icon: '/ri.png' } }, { imageUrl: '/i.png', iconUrl: '/c.png' }],
    ['media when the kind is absent', { media: ['/m1', '/m2'] }, { mediaUrl: '/m1' }],
    ['media when the kind is "media"', { media: ['/m1'], image_kind: 'media' }, { mediaUrl: '/m1' }],
    ['no media for another kind', { media: ['/m1'], image_kind: 'render' }, { mediaUrl: null }],
    ['the try-on item first', { try_on: { obj: 7, use_anim: 3, render: 'r' }, grants: [{ type: 'item', obj: 9 }] }, { objId: 7, useAnim: 3, recipe: 'r' }],
    ['else the first item grant', { grants: [{ type: 'membership' }, { type: 'item', obj: 9 }, { type: 'item', obj: 10 }] }, { objId: 9, useAnim: -1, recipe: '' }],
  ])('%s', (_name, wire, expected) => {
    expect(current(wire)).toMatchObject(expected);
  });

  test('ranks sorted by their minimum, benefits kept, payments open, never admin', () => {
    const s = convertStore({
      donator_ranks: [{ name: 'B', min_cents: 500, min: '€5.00', colour: 'ff0000', sprite_id: 3 }, { name: 'A', min_cents: 0, min: '€0.00', colour: null, sprite_id: null }],
      donator_benefits: [{ text: 'x', values: [true, '+5'] }],
      categories: [{ id: 'c', name: 'C' }],
      admin: true,
    }, 'v2');
    expect(s.donatorRanks.map((r) => r.name)).toEqual(['A', 'B']);
    expect(s.donatorBenefits).toEqual([{ text: 'x', values: [true, '+5'] }]);
    expect(s).toMatchObject({ source: 'v2', categories: [{ id: 'c', name: 'C' }], payments: true, testPurchases: false, admin: false });
  });
});

describe('the older store', () => {
  test.each<[string, Record<string, unknown>, Partial<Product>]>([
    ['an item', { description: 'D', category: 'Cosmetics', price: '€9.99', was: '€12.99', percent_off: 23, min_rank: 'Donator', use_anim: 4, render: 'mask' }, {
      id: 'a', title: 'N', description: 'D', category: 'Cosmetics', priceTokens: null, money: '€9.99', wasMoney: '€12.99', percentOff: 23,
      minRank: 'Donator', objId: 5, useAnim: 4, recipe: 'mask', legacy: true, featured: false, isNew: false, tag: null, maxQuantity: 1,
      stockLeft: null, limited: false, endsAt: null, mediaUrl: null, iconUrl: null,
    }],
    ['no category: "Items"', {}, { category: 'Items', wasMoney: null, recipe: '' }],
  ])('%s', (_name, wire, expected) => {
    expect(older(wire)).toMatchObject(expected);
  });

  test('token packs (negative object ids) are left out; categories in first-seen order; the flags', () => {
    const s = convertStore({
      items: [
        { id: 't', name: 'Tokens', category: 'Tokens', obj_id: -1 },
        { id: 'a', name: 'A', category: 'Supplies', obj_id: 1 },
        { id: 'b', name: 'B', obj_id: 0 },
        { id: 'c', name: 'C', category: 'Supplies', obj_id: 2 },
      ],
      payments: false,
      test_purchases: true,
      admin: true,
    }, 'v1');
    expect(s.products.map((p) => p.id)).toEqual(['a', 'b', 'c']);
    expect(s.categories).toEqual([{ id: 'Supplies', name: 'Supplies' }, { id: 'Items', name: 'Items' }]);
    expect(s).toMatchObject({ source: 'v1', payments: false, testPurchases: true, admin: true, donatorRanks: [], donatorBenefits: null });
  });

  test('the checkout dialog and the Buy button follow payments and test purchases', () => {
    const p = older({ price: '€2.99' });
    expect(olderCheckoutDialog(p, 'Tester', true)).toEqual({
      title: 'Checkout',
      body: 'Buy N (€2.99) for Tester?\nPayment opens a secure Stripe checkout in your browser.',
      confirm: 'Continue',
    });
    expect(olderCheckoutDialog(p, 'Tester', false)).toEqual({
      title: 'Test purchase',
      body: 'Buy N (€2.99) for Tester?\nTest purchase: N for Tester, free (staff only).',
      confirm: 'Give it',
    });
    const store = (payments: boolean, testPurchases: boolean) => ({ ...convertStore({ items: [] }, 'v1'), payments, testPurchases });
    expect([store(true, true), store(false, true), store(false, false)].map((s) => buyButtonLabel(p, null, s))).toEqual(['Buy', 'Give (test)', 'Soon']);
  });
});

describe('what the store lists', () => {
  const now = Date.parse('2027-01-01T00:00:00Z');
  test.each([
    ['stock 0', { stock_left: 0, available_until: '2026-01-01T00:00:00Z' }, 'Sold out'],
    ['an end that has passed', { stock_left: 3, available_until: '2026-12-31T23:59:59Z' }, 'Ended'],
    ['an end exactly now', { available_until: '2027-01-01T00:00:00Z' }, 'Ended'],
    ['an end still to come', { available_until: '2027-01-01T00:00:01Z' }, null],
    ['no end, stock left', { stock_left: 1 }, null],
  ])('state: %s', (_name, wire, state) => {
    expect(productState(current(wire), now)).toBe(state);
  });

  const store = convertStore({
    categories: [{ id: 'a', name: 'A' }, { id: 'b', name: 'B' }],
    products: [
      { id: 1, title: 'Dragon mask', description: 'Scary', category: 'a' },
      { id: 2, title: 'Arrows', description: 'Sharp DRAGON bolts', category: 'b', featured: true },
      { id: 3, title: 'Cape', description: '', category: 'b' },
    ],
  }, 'v2');
  const ids = (ps: Product[]) => ps.map((p) => p.id);

  test('a search (trimmed, any case) looks in titles and descriptions, over every category', () => {
    expect(ids(listedProducts(store, 'a', '  dragon '))).toEqual(['1', '2']);
    expect(ids(listedProducts(store, null, 'nothing like it'))).toEqual([]);
    expect(emptyText('Nothing here', ' nothing like it ')).toBe('Nothing here for "nothing like it".');
    expect(emptyText('Nothing here', '  ')).toBe('Nothing here.');
  });

  test('"Featured" lists the featured products, or all when none is; a category its own', () => {
    expect(ids(listedProducts(store, null, ''))).toEqual(['2']);
    const none = { ...store, products: store.products.map((p) => ({ ...p, featured: false })) };
    expect(ids(listedProducts(none, null, ''))).toEqual(['1', '2', '3']);
    expect(ids(listedProducts(store, 'b', ''))).toEqual(['2', '3']);
  });

  test('the picked product is the route\'s, else the first listed; cards lead by category or alone', () => {
    const listed = listedProducts(store, 'b', '');
    expect(pickedProduct(store, listed, '1')?.id).toBe('1');
    expect(pickedProduct(store, listed, '99')?.id).toBe('2');
    expect(pickedProduct(store, [], null)).toBeNull();
    expect(productRoute(store.products[2], null)).toBe('/store/item/3');
    expect(productRoute(store.products[2], 'b')).toBe('/store/category/b/item/3');
  });

  test('the description loses its marks and keeps its lines', () => {
    expect(plainDescription('A **bold** and *italic* [link](https://x.y/z) word.\n* one\n- two\n  + three\n1. four\nno-list *')).toBe(
      'A bold and italic link word.\n- one\n- two\n  - three\n- four\nno-list ',
    );
  });
});
