// The personal shop's rules: the tiers of the reveal show, the texts of cards, the re-roll
// button and its dialogs, and where the show's effects sit.
import type { BundleItem, RerollOffer, ShopCard, Tier } from '../../api/shopModel';
import { countdownText, formatNumber } from '../../util/format';

export interface TierLook {
  name: string;
  buildMs: number;
  showMs: number;
  fastShowMs: number;
  sparks: number;
  smoke: number;
  fireworks: number;
  colours: string[];
}

export const TIERS: Record<Tier, TierLook> = {
  common: { name: 'Common', buildMs: 0, showMs: 2800, fastShowMs: 1500, sparks: 18, smoke: 7, fireworks: 0, colours: ['#b4b4b4', '#ffffff', '#8a8a8a'] },
  uncommon: { name: 'Uncommon', buildMs: 700, showMs: 3800, fastShowMs: 2200, sparks: 44, smoke: 12, fireworks: 4, colours: ['#00ff00', '#ffffff', '#00ff00', '#ffff00'] },
  rare: { name: 'Rare!', buildMs: 1700, showMs: 6000, fastShowMs: 3600, sparks: 84, smoke: 20, fireworks: 11, colours: ['#ff981f', '#ffff00', '#ffffff', '#ff981f', '#ff3030'] },
};

/** The least time the face-down card charges, from the reveal's ask on. */
export const CHARGE_MS = 1300;
export const FAST_CHARGE_MS = 700;
export const OUT_MS = 240;
/** Reduced motion: how long a card turns in place, and how far apart "Reveal all" starts them. */
export const TURN_MS = 1200;
export const REVEAL_ALL_GAP_MS = 220;

/** The tier's name on a card or in the bundle view: without its "!". */
export const cardTierName = (t: Tier) => TIERS[t].name.replace(/!/g, '');

export function itemsText(items: BundleItem[]): string {
  return items.map((i) => (i.count > 1 ? i.count + ' x ' + i.name : i.name) + (i.noted ? ' (noted)' : '')).join(', ');
}

export const itemCount = (n: number) => n + (n === 1 ? ' item' : ' items');

/** A card with nothing behind it any more: its product left the store. */
export const goneFromStore = (c: ShopCard) => !c.product && c.obj === null && c.items.length === 0 && !c.cosmetic;

export const faceDown = (cards: ShopCard[]) => cards.filter((c) => !c.revealed);

export type RerollButton = { label: string; disabled: boolean; title: string; price: number | null };

export function rerollButton(offer: RerollOffer, running: boolean, showOn: boolean): RerollButton {
  const title = offer.used ? 'You used your re-roll for this shop. New offers bring a new one.' : 'Swap all your cards for a fresh set (once per shop)';
  if (offer.used) return { label: 'Re-roll used', disabled: true, title, price: null };
  if (running) return { label: 'Re-rolling...', disabled: true, title, price: null };
  return { label: 'Re-roll', disabled: showOn, title, price: offer.priceTokens };
}

const two = (n: number) => String(n).padStart(2, '0');
const MONTHS = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September', 'October', 'November', 'December'];

/** "Offers expire <day month> at <hh:mm> (<countdown or now>)", in local time. */
export function expiryText(endsAt: string, now: number): string {
  const d = new Date(endsAt);
  if (Number.isNaN(d.getTime())) return '';
  const left = countdownText(endsAt, now);
  return 'Offers expire ' + d.getDate() + ' ' + MONTHS[d.getMonth()] + ' at ' + two(d.getHours()) + ':' + two(d.getMinutes()) + ' (' + (left || 'now') + ')';
}

export function emptyShopText(endsAt: string | null, now: number): string {
  const left = countdownText(endsAt, now);
  return 'No offers for you this time. New ones come ' + (left ? 'in ' + left : 'soon') + '.';
}

export const cardNotEnough = (c: ShopCard, balance: number) =>
  c.title + ' costs ' + formatNumber(c.priceTokens) + ' tokens in your shop and you have ' + formatNumber(balance) + '.';

export const cardBuyText = (c: ShopCard, character: string) =>
  'Buy ' + c.title + ' for ' + formatNumber(c.priceTokens) + ' tokens (' + c.percentOff + '% off ' + formatNumber(c.listTokens) + ')?' +
  "\nIt goes to " + character + ": straight away if they're in game, else at their next login.";

export const rerollNotEnough = (price: number, balance: number) =>
  'A re-roll costs ' + formatNumber(price) + ' tokens and you have ' + formatNumber(balance) + '.';

export function rerollAskText(price: number, anyBought: boolean, endsAt: string | null, now: number): string {
  const left = countdownText(endsAt, now);
  return (
    'Swap all your cards for a fresh set for ' + formatNumber(price) + ' tokens?\nYour current offers are gone for good' +
    (anyBought ? ' (what you already bought stays yours)' : '') +
    '. You can re-roll once per shop' + (endsAt && left ? ': new offers come in ' + left : '') + '.'
  );
}

/** The stage's caption under the price: how many are still queued. */
export const queueCaption = (left: number) => (left > 0 ? left + ' more to go · click for the next' : 'Click anywhere to continue');

/** The stage's name for assistive technology. */
export const stageName = (card: ShopCard | null) =>
  card ? TIERS[card.tier].name + ' ' + card.title + ', ' + card.percentOff + '% off' : 'Revealing your offer';

// ---- the show's effects: random within bounds, drawn once per shown card ----

export interface Spark { angle: number; distance: number; size: number; delay: number; colour: string }
export interface Firework { x: number; y: number; delay: number; radius: number; colours: [string, string] }
export interface Effects { sparks: Spark[]; smoke: Spark[]; fireworks: Firework[] }

const SMOKE = ['#8a8478', '#5c564c', '#a8a294'];
const between = (r: () => number, lo: number, hi: number) => lo + r() * (hi - lo);
const pick = <T,>(r: () => number, xs: T[]) => xs[Math.min(xs.length - 1, Math.floor(r() * xs.length))];

/** Angles in degrees, distances in hundredths of the smaller screen side, sizes in pixels, delays in ms, positions in percent. */
export function effectsOf(tier: Tier, r: () => number = Math.random): Effects {
  const t = TIERS[tier];
  const sparks = Array.from({ length: t.sparks }, (_, i) => ({
    angle: (360 / t.sparks) * i + between(r, -7, 7),
    distance: between(r, 26, 70),
    size: pick(r, [4, 6, 8, 10]),
    delay: between(r, 0, 140),
    colour: t.colours[i % t.colours.length],
  }));
  const smoke = Array.from({ length: t.smoke }, (_, i) => ({
    angle: (360 / t.smoke) * i + between(r, -12, 12),
    distance: between(r, 18, 46),
    size: pick(r, [10, 14, 18, 22]),
    delay: between(r, 0, 260),
    colour: SMOKE[i % SMOKE.length],
  }));
  const fireworks = Array.from({ length: t.fireworks }, (_, i) => ({
    x: i % 2 === 0 ? between(r, 6, 32) : between(r, 68, 94),
    y: between(r, 10, 62),
    delay: i * between(r, 260, 420) + between(r, 0, 200),
    radius: between(r, 9, 17),
    colours: [t.colours[i % t.colours.length], t.colours[(i + 1) % t.colours.length]] as [string, string],
  }));
  return { sparks, smoke, fireworks };
}

/**
 * A set of rays: bands of `colour` `band` degrees wide every `every` degrees, from straight up,
 * clockwise, the whole set seen at 35 % and turning once in `turnMs` (negative: the other way).
 */
export interface RayBand { colour: string; band: number; every: number; turnMs: number }
export const RAYS: Record<Tier, RayBand[]> = {
  common: [],
  uncommon: [{ colour: 'rgba(0, 255, 0, 0.5)', band: 6, every: 24, turnMs: 14000 }],
  rare: [
    { colour: 'rgba(255, 152, 31, 0.6)', band: 5, every: 18, turnMs: 14000 },
    { colour: 'rgba(255, 255, 0, 0.35)', band: 3, every: 30, turnMs: -20000 },
  ],
};
export const RAYS_OPACITY = 0.35;

/** Rays, halos and rings by tier. */
export const rayBands = (t: Tier) => RAYS[t].length;
export const haloCount = (t: Tier) => (t === 'rare' ? 3 : t === 'uncommon' ? 2 : 1);
export const flashCount = (t: Tier) => (t === 'rare' ? 2 : 1);
export const SPOKES = 14;
