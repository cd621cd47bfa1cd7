// The token-pack and bonds screens' rules: which pack starts picked, what a card shows, the
// coupon quote's effect, the checkout dialogs' texts, and the purchase watch's banners.
import type { TokenPack } from '../../api/packsModel';
import type { DonatorRank } from '../../api/storeModel';
import { currencyPrefix, currentRank, nextRank, rankAmount } from '../../components/donatorRanks';
import { formatNumber } from '../../util/format';

/** Where the checkout opens, in every text that says so. */
export const WHERE = 'in your browser';

export const NO_CHARACTER = 'Create or link a character first: purchases are delivered to a character.';

/** The answer of POST /auth/v2/coupons/check. */
export interface CouponQuote {
  code: string;
  kind: 'percent_off' | 'bonus_tokens' | string;
  percent_off: number;
  bonus_tokens: number;
  list_price_cents: number;
  list_price: string;
  price_cents: number;
  price: string;
  discount: string;
  tokens: number;
}

/** The first pack with a ribbon, else the first with a tag, else the first. */
export function preselectedPack(packs: TokenPack[]): TokenPack | null {
  return packs.find((p) => p.ribbon) ?? packs.find((p) => p.tag) ?? packs[0] ?? null;
}

/** What a purchase of the pack delivers and costs, with the quote when there is one. */
export function packOrder(p: TokenPack, quote: CouponQuote | null): { tokens: number; priceCents: number; price: string; label: string } {
  const tokens = quote ? quote.tokens : p.total;
  return {
    tokens,
    priceCents: quote ? quote.price_cents : p.priceCents,
    price: quote ? quote.price : p.price,
    label: formatNumber(tokens) + ' tokens',
  };
}

/** The quote's line under the code row: "-€2.50", or "+200 tokens". */
export function quoteEffect(q: CouponQuote): string {
  return q.kind === 'percent_off' ? '-' + q.discount : '+' + formatNumber(q.bonus_tokens) + ' tokens';
}

export interface DialogText {
  title: string;
  body: string;
  confirm: string;
}

/** The pack checkout's dialog for the character that gets the donator rank. */
export function packDialog(p: TokenPack, quote: CouponQuote | null, name: string, payments: boolean): DialogText {
  const o = packOrder(p, quote);
  const code = quote
    ? '\nCode ' + quote.code + ': ' + (quote.kind === 'percent_off' ? quote.percent_off + '% off (was ' + quote.list_price + ')' : '+' + formatNumber(quote.bonus_tokens) + ' bonus tokens') + '.'
    : '';
  if (payments)
    return {
      title: 'Checkout',
      body:
        'Buy ' + o.label + ' for ' + o.price + '?' + code + '\nPayment opens a secure Stripe checkout ' + WHERE +
        '. The tokens go to your account (all your characters); the donator rank goes to ' + name + '.',
      confirm: 'Continue',
    };
  return { title: 'Test purchase', body: 'Test purchase: ' + o.label + ', free (staff only).' + code + '\nThe donator rank goes to ' + name + '.', confirm: 'Give it' };
}

export const bondWord = (q: number) => (q === 1 ? 'bond' : 'bonds');

/** The bonds checkout's dialog for the receiving character. */
export function bondsDialog(quantity: number, totalText: string, name: string, payments: boolean): DialogText {
  const head = payments
    ? 'Buy ' + quantity + ' ' + bondWord(quantity) + ' for ' + totalText + '?\nPayment opens a secure Stripe checkout ' + WHERE + '.'
    : 'Test purchase: ' + quantity + ' ' + bondWord(quantity) + ', free (staff only).';
  return {
    title: payments ? 'Checkout' : 'Test purchase',
    body:
      head + '\nThe ' + bondWord(quantity) + ' go to ' + name + ": straight away if they're in game, else at their next login." +
      '\nBuying bonds gives no donator rank: it counts when a bond is redeemed in game.',
    confirm: payments ? 'Continue' : 'Give it',
  };
}

export type RankHint = { kind: 'reaches'; rank: DonatorRank; text: string } | { kind: 'more'; rank: DonatorRank; text: string } | null;

/** What the purchase does for the character's donator rank. */
export function rankHint(ranks: DonatorRank[], name: string, donatedCents: number, priceCents: number): RankHint {
  if (ranks.length === 0) return null;
  const after = donatedCents + priceCents;
  const now = currentRank(ranks, donatedCents);
  const then = currentRank(ranks, after);
  if (then && then !== now) return { kind: 'reaches', rank: then, text: 'This pack takes ' + name + ' to ' + then.name + '.' };
  const next = nextRank(ranks, after);
  if (next) return { kind: 'more', rank: next, text: 'After this, ' + rankAmount(currencyPrefix(ranks), next.min_cents - after) + ' more for ' + next.name + '.' };
  return null;
}

export type Tone = 'ok' | 'wait' | 'muted';
export interface Banner {
  text: string;
  tone: Tone;
}

export const waitingBanner = (label: string): Banner => ({ text: 'Waiting for your payment for ' + label + '... (finish it ' + WHERE + ')', tone: 'wait' });

export const deadlineBanner = (label: string, name: string): Banner => ({
  text: 'No payment seen for ' + label + ". If you paid, it arrives at " + name + "'s next login.",
  tone: 'muted',
});

/** What a new status means: the banner, whether the balance reloads, a toast, whether the watch ends. */
export function statusStep(status: string, label: string): { banner: Banner | null; reload: boolean; toast: string | null; done: boolean } {
  switch (status) {
    case 'paid':
      return { banner: { text: 'Payment received! ' + label + ' is on its way.', tone: 'ok' }, reload: true, toast: null, done: false };
    case 'claimed':
      return { banner: { text: '✓ ' + label + ' delivered. Thank you for your support!', tone: 'ok' }, reload: true, toast: label + ' delivered.', done: true };
    case 'expired':
    case 'failed':
      return { banner: { text: 'The payment for ' + label + ' did not go through. Nothing was charged or delivered.', tone: 'muted' }, reload: false, toast: null, done: true };
    case 'review':
    case 'refunded':
    case 'disputed':
      return { banner: { text: 'Your payment for ' + label + ' needs a check by staff. Ask on Discord.', tone: 'muted' }, reload: false, toast: null, done: true };
    default:
      return { banner: null, reload: false, toast: null, done: false };
  }
}

/** A checkout address the page may open: an http(s) address, relative ones read against the page. */
export function checkoutAddress(url: unknown, base: string): string | null {
  if (typeof url !== 'string' || !url.trim()) return null;
  try {
    const u = new URL(url.trim(), base);
    return u.protocol === 'https:' || u.protocol === 'http:' ? u.toString() : null;
  } catch {
    return null;
  }
}
