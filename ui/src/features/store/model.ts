// The store's rules: a product's state, which products are listed and picked, the description
// as plain text, and the texts of buying.
import type { Product, ProductState, StoreRecord } from '../../api/storeModel';
import { formatNumber } from '../../util/format';
import { encodePart } from '../../util/wellFormed';

// A product's state is a rule of the store's records (api/), which the home screen shows too.
export { productState, type ProductState } from '../../api/storeModel';

/** The products a search, "Featured" (category null) or a category lists. */
export function listedProducts(store: StoreRecord, category: string | null, search: string): Product[] {
  const q = search.trim().toLowerCase();
  if (q) return store.products.filter((p) => p.title.toLowerCase().includes(q) || p.description.toLowerCase().includes(q));
  if (category === null) {
    const featured = store.products.filter((p) => p.featured);
    return featured.length > 0 ? featured : store.products;
  }
  return store.products.filter((p) => p.category === category);
}

/** The product in the route when there is one, else the first listed. */
export function pickedProduct(store: StoreRecord, listed: Product[], itemId: string | null): Product | null {
  return (itemId !== null ? store.products.find((p) => p.id === itemId) : undefined) ?? listed[0] ?? null;
}

/** Where picking a card goes: from "Featured" (and searches) by the item alone, else within its category. */
export { productRoute } from '../../api/storeModel';

export function categoryRoute(category: string | null): string {
  return category === null ? '/store' : '/store/category/' + encodePart(category);
}

/** The empty list's text: the store's text, the search in double quotes when searching, a full stop. */
export function emptyText(base: string, search: string): string {
  const q = search.trim();
  return base + (q ? ' for "' + q + '"' : '') + '.';
}

/** A description as plain text: bold and italic stars dropped, links reduced to their text, list marks as "- ". */
export function plainDescription(text: string): string {
  return text
    .split('\n')
    .map((line) =>
      line
        .replace(/^(\s*)(?:[-*+]|\d+[.)])\s+/, '$1- ')
        .replace(/!?\[([^\]]*)\]\([^)]*\)/g, '$1')
        .replace(/\*+/g, ''),
    )
    .join('\n');
}

/** The label of a token purchase: "<q> x <title>" for more than one. */
export function buyLabel(title: string, quantity: number): string {
  return quantity > 1 ? quantity + ' x ' + title : title;
}

export function notEnoughText(label: string, total: number, balance: number): string {
  return label + ' costs ' + formatNumber(total) + ' tokens and you have ' + formatNumber(balance) + '.';
}

export function buyWithTokensText(label: string, total: number, character: string, quantity: number): string {
  return (
    'Buy ' + label + ' for ' + formatNumber(total) + ' tokens?\nIt goes to ' + character + (quantity > 1 ? ' as one stack' : '') +
    ": straight away if they're in game, else at their next login."
  );
}

/** The older store's checkout dialog: its title, text and confirm button. */
export function olderCheckoutDialog(p: Product, character: string, payments: boolean): { title: string; body: string; confirm: string } {
  const ask = 'Buy ' + p.title + ' (' + (p.money ?? '') + ') for ' + character + '?\n';
  return payments
    ? { title: 'Checkout', body: ask + 'Payment opens a secure Stripe checkout in your browser.', confirm: 'Continue' }
    : { title: 'Test purchase', body: ask + 'Test purchase: ' + p.title + ' for ' + character + ', free (staff only).', confirm: 'Give it' };
}

/** The Buy button's label. */
export function buyButtonLabel(p: Product, state: ProductState, store: StoreRecord): string {
  if (state) return state;
  if (p.legacy) return store.payments ? 'Buy' : store.testPurchases ? 'Give (test)' : 'Soon';
  return 'Buy';
}
