// The sample server of the mock mode: answers the page's server calls from the files in
// sampledata/, the same files the development server serves, read the same way (see
// sampledata/README.md): the same paths, the same per-account changes, the same refusals with
// the same texts. It keeps a little state (the signed-in account, balances, two-factor).
// Loaded only in mock mode, so its data stays out of the main bundle.
import type { HttpAnswer } from '../host/commands';
import type { SampleServer } from '../host/mockHost';
import type { AccountKind } from '../host/pageHost';

import status from '@sampledata/status.json';
import news from '@sampledata/news.json';
import featured from '@sampledata/featured.json';
import home from '@sampledata/home.json';
import ui from '@sampledata/ui.json';
import pages from '@sampledata/pages.json';
import store from '@sampledata/store.json';
import tokenPacks from '@sampledata/token-packs.json';
import bonds from '@sampledata/bonds.json';
import config from '@sampledata/config.json';
import hiscoresMeta from '@sampledata/hiscores-meta.json';
import hiscoresPlayer from '@sampledata/hiscores-player.json';
import hiscoresActivity from '@sampledata/hiscores-activity.json';
import hiscoresGroup from '@sampledata/hiscores-group.json';
import models from '@sampledata/models.json';
import tradingPostOffers from '@sampledata/trading-post-offers.json';
import tradingPostRecent from '@sampledata/trading-post-recent.json';
import profiles from '@sampledata/profiles.json';
import wallet from '@sampledata/wallet.json';
import linkCode from '@sampledata/link-code.json';
import creatorCode from '@sampledata/creator-code.json';
import vote from '@sampledata/vote.json';
import myShop from '@sampledata/my-shop.json';
import myShopReroll from '@sampledata/my-shop-reroll.json';
import coupons from '@sampledata/coupons.json';
import olderStore from '@sampledata/older-store.json';
import renders from '@sampledata/renders.json';
import checkout from '@sampledata/checkout.json';
import twofa from '@sampledata/twofa.json';
import signInSample from '@sampledata/sign-in.json';
import { totpMatches } from './totp';
import { SampleChat, hiscoresBoardAnswer, hiscoresGroupsAnswer } from './sampleSocial';

/** Sign-in rules of the sample server, for trying every path of the sign-in screen. */
export const SAMPLE_RULES = {
  /** This account asks for an authenticator code. */
  twoFactorUser: signInSample.rules.two_factor_user,
  /** A code that is always wrong. */
  wrongCode: signInSample.rules.wrong_code,
  /** A password that is always wrong. */
  wrongPassword: signInSample.rules.wrong_password,
  /** A name that is always taken. */
  takenName: signInSample.rules.taken_name,
};

/** The answers that are a sample file as it is, at the development server's paths. */
export const FIXED_ANSWERS: Record<string, unknown> = {
  'GET /launcher/status': status,
  'GET /launcher/news': news,
  'GET /launcher/featured': featured,
  'GET /launcher/v2/home': home,
  'GET /launcher/v2/ui': ui,
  'GET /launcher/v2/token-packs': tokenPacks,
  'GET /launcher/v2/bonds': bonds,
  'GET /launcher/hiscores/meta': hiscoresMeta,
  'GET /launcher/config': config,
  'GET /auth/v2/vote': vote,
};

const BAD_CODE = 'That code is not right. Try the newest code from your app.';
const ALREADY_ON = 'Two-factor authentication is already on.';
const IS_OFF = 'Two-factor authentication is off.';

const clone = <T>(v: T): T => JSON.parse(JSON.stringify(v));

/** A Trading Post sample whose times lie as far before now as before the file's `now`. */
function movedToNow(sample: Json, list: string, field: string): Json {
  const { now, ...answer } = clone(sample);
  const shift = typeof now === 'number' ? Date.now() - now : 0;
  for (const row of answer[list] ?? []) if (typeof row[field] === 'number') row[field] += shift;
  return answer;
}
type Json = Record<string, any>;
type Answer = [number, unknown];
const refuse = (status: number, error: string): Answer => [status, { error }];

/** An account as the server shows it: {id, username, avatar_url, type}. */
interface Account {
  id: string;
  username: string;
  avatar_url: string | null;
  type: string;
}

/**
 * An account's personal shop: the cards as the page sees them, what each face-down one turns out
 * to be, the re-roll and the end time (null for none), when a new shop is dealt.
 */
interface Shop {
  cards: Json[];
  faces: Map<number, Json>;
  rerollUsed: boolean;
  endsMs: number | null;
}

/** What the server keeps per account: the balance, the creator code, the personal shop. */
interface Wallet {
  tokens: number;
  paid: number;
  creatorClaimed: boolean;
  shop: Shop | null;
}

/** Once the sample's end time is past, each new shop lasts a week. */
const NEXT_SHOP_MS = 7 * 24 * 3600 * 1000;

/** One way to deal, for a fresh shop and a re-roll alike: under each face-down card the face of its slot. */
function deal(shown: Json[], faces: Json[]): Pick<Shop, 'cards' | 'faces'> {
  return { cards: clone(shown), faces: new Map(faces.map((f) => [f.slot as number, { ...clone(f), revealed: true, bought: false }])) };
}

/** A card that names nothing to hand over: its product left the store. */
const deliverable = (card: Json) => ['product', 'item', 'bundle', 'cosmetic'].some((k) => card[k] !== undefined && card[k] !== null);

/** Milliseconds as the server writes times: whole seconds, UTC. */
const isoSeconds = (ms: number) => new Date(ms).toISOString().replace(/\.\d{3}Z$/, 'Z');

/**
 * A purchase in the card checkout. Mock mode has no checkout page to press "Pay" on: a purchase
 * pays itself, and each status ask answers the next step of checkout.json's list after its
 * leading "pending" ones, as the development server does once paid; "claimed" delivers.
 */
interface Checkout {
  account: string;
  character: number;
  tokens: number;
  bonds: number;
  polls: number;
  delivered: Json | null;
}

/** An id as the server reads one: a whole number, or its digits as text (the older checkout). */
function intMember(body: Json, key: string): number | null {
  const v = body[key];
  if (typeof v === 'number' && Number.isInteger(v)) return v;
  if (typeof v === 'string' && /^\s*[+-]?\d+$/.test(v)) return Number(v);
  return null;
}

const money = (cents: number) => '€' + Math.trunc(cents / 100) + '.' + String(cents % 100).padStart(2, '0');

/** Recovery and backup codes are typed by people: case, spaces and dashes do not count. */
export const normaliseCode = (s: string) => s.replace(/[\s-]/g, '').toUpperCase();

export interface SampleOptions {
  /** Delay of an ordinary answer in ms. */
  delay?: number;
  sleep?: (ms: number) => Promise<void>;
}

export class SampleBackend implements SampleServer {
  /** The signed-in account: at start the one profiles.json was written for. */
  private account: Account = clone(profiles.discord);
  private wallets = new Map<string, Wallet>();
  private checkouts = new Map<string, Checkout>();
  /** The friends chat, shared by every account as on the server. */
  private chat = new SampleChat({ characters: () => this.characters() });
  /** Units sold per product id: the stock is the store's, shared by every account. */
  private sold = new Map<number, number>();
  /** Two-factor of the signed-in sample account, starting as twofa.json's status says. */
  private twoFactor = {
    enabled: twofa.status.enabled,
    pending: false,
    backupLeft: [] as string[],
    devices: new Set<string>(),
    issued: 0,
  };
  private delay: number;
  private sleep: (ms: number) => Promise<void>;

  constructor(opts: SampleOptions = {}) {
    this.delay = opts.delay ?? 150;
    this.sleep = opts.sleep ?? ((ms) => new Promise((r) => setTimeout(r, ms)));
  }

  /** The account the sample session stands for. */
  static startAccount(): Account {
    return clone(profiles.discord);
  }

  async http(method: string, path: string, body: string | null): Promise<HttpAnswer> {
    const [bare, query] = splitPath(path);
    const wait = bare.startsWith('/auth/v2/fc/')
      ? 120
      : /\/(buy|reveal|reroll)$/.test(bare) && method === 'POST'
        ? 300 + Math.floor(Math.random() * 100)
        : this.delay;
    await this.sleep(wait);
    let parsed: unknown = {};
    if (body) {
      try {
        parsed = JSON.parse(body);
      } catch {
        return reply(refuse(400, 'The request body is not valid JSON.'));
      }
      if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed))
        return reply(refuse(400, 'The request body must be a JSON object.'));
    }
    return reply(await this.answer(method, bare, query, parsed as Json));
  }

  /** The core's account call, for mock mode: the answer without its session, or its error text. */
  async accountAuth(kind: AccountKind, body: Record<string, unknown>): Promise<unknown> {
    const res = await this.http('POST', '/auth/account/' + kind, JSON.stringify(body));
    const value = JSON.parse(res.body);
    if (res.status < 200 || res.status > 299)
      throw new Error(typeof value?.error === 'string' ? value.error : 'The server returned ' + res.status + '.');
    delete value.session;
    return value;
  }

  private async answer(method: string, path: string, query: URLSearchParams, body: Json): Promise<Answer> {
    const key = method + ' ' + path;
    if (key in FIXED_ANSWERS) return [200, clone(FIXED_ANSWERS[key])];
    const publicAnswer = this.publicAnswer(key, query);
    if (publicAnswer) return publicAnswer;
    if (path.startsWith('/auth/v2/2fa/')) return this.twoFactorAnswer(key, body);
    switch (key) {
      case 'POST /auth/account/sign-in':
        return this.signIn(body);
      case 'POST /auth/account/register':
        return this.register(body);
      case 'POST /auth/account/recover':
        return this.recover(body);
      case 'POST /auth/logout':
        return [200, {}];
      case 'GET /auth/profiles':
        return [200, { discord: clone(this.account), ...this.balance(), profiles: this.characters() }];
      case 'GET /auth/v2/wallet':
        return [200, this.balance()];
      case 'POST /auth/link-code':
        return [200, clone(linkCode)];
      case 'GET /auth/v2/creator-code':
        return [200, { eligible: creatorCode.eligible && !this.wallet().creatorClaimed }];
      case 'POST /auth/v2/creator-code':
        return this.claimCreatorCode(body);
      case 'GET /auth/v2/my-shop': {
        const shop = this.shop();
        return [200, { enabled: myShop.enabled, ends_at: shop.endsMs === null ? null : isoSeconds(shop.endsMs), cards: clone(shop.cards) }];
      }
      case 'POST /auth/v2/my-shop/reveal':
        return this.revealCard(body);
      case 'POST /auth/v2/my-shop/buy':
        return this.buyCard(body);
      case 'GET /auth/v2/my-shop/reroll':
        return [200, { ...clone(myShopReroll), used: this.shop().rerollUsed }];
      case 'POST /auth/v2/my-shop/reroll':
        return this.reroll();
      case 'POST /auth/v2/store/buy':
        return this.buyProduct(body);
      case 'POST /auth/v2/coupons/check':
        return this.checkCoupon(body);
      case 'POST /auth/v2/token-packs/buy':
        return this.buyPack(body);
      case 'POST /auth/v2/bonds/buy': {
        const q = intMember(body, 'quantity') ?? 0;
        const max = bonds.max_quantity ?? 1;
        if (q < 1 || q > max) return refuse(400, 'Order 1 to ' + max + ' bonds.');
        if (!this.ownsCharacter(intMember(body, 'account_id'))) return refuse(403, 'Pick one of your own characters.');
        return this.startCheckout({ character: intMember(body, 'account_id')!, bonds: q }, q + (q === 1 ? ' bond' : ' bonds'));
      }
      case 'GET /auth/store':
        return [200, { ...clone(olderStore), admin: false }];
      case 'POST /auth/store/buy': {
        const character = intMember(body, 'account_id');
        if (!this.ownsCharacter(character)) return refuse(403, 'Pick one of your own characters.');
        const item = olderStore.items.find((i) => i.id === (typeof body.product_id === 'string' ? body.product_id : ''));
        if (!item) return refuse(404, 'That product is not in the store.');
        return this.startCheckout({ character: character!, tokens: item.obj_id < 0 ? (item.count ?? 0) : 0 }, item.name ?? '');
      }
      case 'GET /auth/store/status':
        return this.checkoutStatus(query.get('session') ?? '');
      case 'GET /auth/v2/fc/characters':
        return [200, this.chat.characters()];
      case 'GET /auth/v2/fc/messages':
        return this.chat.messages(query, (text) => intMember({ id: text }, 'id'));
      case 'POST /auth/v2/fc/send':
        return this.chat.send(body, intMember(body, 'account_id'));
      case 'POST /auth/v2/fc/leave':
        return this.chat.leave(body, intMember(body, 'account_id'));
    }
    return refuse(404, 'Not found.');
  }

  /** The public endpoints that read their query or path, as the development server does. */
  private publicAnswer(key: string, query: URLSearchParams): Answer | null {
    const param = (k: string) => query.get(k) ?? '';
    const page = /^GET \/launcher\/v2\/pages\/([A-Za-z0-9_-]{1,64})$/.exec(key);
    if (page) {
      const found = (pages as Json)[page[1]];
      return found ? [200, clone(found)] : refuse(404, 'This page does not exist.');
    }
    const model = /^GET \/launcher\/v2\/model\/(item|npc)\/([0-9]{1,6})$/.exec(key);
    if (model) {
      const kind = (models as Json)[model[1]];
      return [200, clone(kind[model[2]] ?? kind.default)];
    }
    const render = /^GET \/launcher\/v2\/render\/([0-9]{1,9})\/([a-z]{1,16})\.json$/.exec(key);
    if (render) {
      const r = (renders as Json)[render[1]] ?? renders.default;
      const frames = Math.max(1, r.frames ?? 1);
      const frame_url = '/launcher/v2/render/' + render[1] + '/' + render[2] + '/frame/';
      return [200, { frames, frame_url, info: { delays: new Array(frames).fill(r.delay ?? 5) } }];
    }
    switch (key) {
      case 'GET /launcher/v2/store':
        return [200, this.storeNow()];
      case 'GET /launcher/hiscores/board':
        return hiscoresBoardAnswer(query);
      case 'GET /launcher/hiscores/groups':
        return hiscoresGroupsAnswer(query);
      case 'GET /launcher/hiscores/player':
      case 'GET /launcher/hiscores/group':
      case 'GET /launcher/hiscores/activity': {
        const who = param('name').trim();
        if (!who) return refuse(400, 'Enter a name.');
        if (new TextEncoder().encode(who).length > 12) return refuse(404, 'No one of that name is on the hiscores.');
        if (key.endsWith('activity')) return [200, clone(hiscoresActivity)];
        return [200, { ...clone(key.endsWith('player') ? hiscoresPlayer : hiscoresGroup), name: who }];
      }
      case 'GET /launcher/trading-post/recent':
        return [200, movedToNow(tradingPostRecent, 'trades', 'traded_at')];
      case 'GET /launcher/trading-post/offers': {
        const answer = movedToNow(tradingPostOffers, 'offers', 'listed_at');
        const text = param('q').trim().toLowerCase();
        if (text) answer.offers = answer.offers.filter((o: Json) => String(o.item ?? '').toLowerCase().includes(text));
        return [200, answer];
      }
    }
    return null;
  }

  private wallet(): Wallet {
    let w = this.wallets.get(this.account.id);
    if (!w) {
      w = { tokens: wallet.tokens, paid: wallet.paid_tokens, creatorClaimed: false, shop: null };
      this.wallets.set(this.account.id, w);
    }
    return w;
  }

  private balance() {
    const w = this.wallet();
    return { tokens: w.tokens, paid_tokens: w.paid };
  }

  /**
   * The sample characters renamed after the account: the first is the account's own, the others
   * "<name> 2" and so on; ids are the account's number, then 100000 more for each.
   */
  private characters(): Json[] {
    const number = Number(this.account.id);
    return clone(profiles.profiles).map((c: Json, i: number) => {
      const name = i === 0 ? this.account.username : (this.account.username + ' ' + (i + 1)).slice(0, 12);
      return { ...c, account_id: number + i * 100000, login_username: name.toLowerCase().replace(/ /g, '_'), display_name: name };
    });
  }

  private ownsCharacter(id: number | null): boolean {
    return id !== null && this.characters().some((c) => c.account_id === id);
  }

  private characterName(id: number): string {
    return this.characters().find((c) => c.account_id === id)?.display_name ?? '';
  }

  /** Free tokens go first, so that the bought part only shrinks when it must. */
  private spend(w: Wallet, amount: number): boolean {
    if (amount > w.tokens) return false;
    w.tokens -= amount;
    w.paid = Math.min(w.paid, w.tokens);
    return true;
  }

  /** The catalogue with the stock that purchases left. */
  private storeNow(): Json {
    const now = clone(store) as Json;
    for (const p of now.products) if (Number.isInteger(p.stock_left) && this.sold.has(p.id)) p.stock_left = Math.max(0, p.stock_left - this.sold.get(p.id)!);
    return now;
  }

  private buyProduct(body: Json): Answer {
    const productId = intMember(body, 'product_id');
    const accountId = intMember(body, 'account_id');
    const quantity = intMember(body, 'quantity') ?? 1;
    const product = (this.storeNow().products as Json[]).find((p) => productId !== null && p.id === productId);
    if (!product) return refuse(404, 'That product is not in the store.');
    if (!this.ownsCharacter(accountId)) return refuse(403, 'Pick one of your own characters.');
    const max = Math.max(1, product.max_quantity ?? 1);
    if (quantity < 1 || quantity > max) return refuse(400, 'Order 1 to ' + max + ' of this.');
    const price: number = 'price_now_tokens' in product ? product.price_now_tokens : (product.price_tokens ?? 0);
    const w = this.wallet();
    const ends = typeof product.available_until === 'string' ? Date.parse(product.available_until) : NaN;
    const counted = Number.isInteger(product.stock_left);
    let error: string | null = null;
    if (counted && product.stock_left === 0) error = 'Sold out.';
    else if (counted && product.stock_left < quantity) error = 'Only ' + product.stock_left + ' left.';
    else if (!Number.isNaN(ends) && ends <= Date.now()) error = 'This offer has ended.';
    else if (!this.spend(w, price * quantity)) error = 'You need ' + price * quantity + ' tokens for this and have ' + w.tokens + '.';
    if (error) return [409, { ...this.balance(), error }];
    if (counted) this.sold.set(product.id, (this.sold.get(product.id) ?? 0) + quantity);
    const label = quantity > 1 ? quantity + ' x ' + (product.title ?? '') : (product.title ?? '');
    return [200, { ...this.balance(), message: label + ' is on its way to ' + this.characterName(accountId!) + '.' }];
  }

  /** The account's current shop, dealt afresh once its end time passed. */
  private shop(): Shop {
    const w = this.wallet();
    const now = Date.now();
    if (w.shop && (w.shop.endsMs === null || now < w.shop.endsMs)) return w.shop;
    const ends = myShop.ends_at === null ? null : Date.parse(myShop.ends_at);
    w.shop = { ...deal(myShop.cards, myShop.hidden), rerollUsed: false, endsMs: ends === null ? null : ends > now ? ends : now + NEXT_SHOP_MS };
    return w.shop;
  }

  /** Revealing a card again gives the same card: a second click is no error. */
  private revealCard(body: Json): Answer {
    const slot = intMember(body, 'slot');
    const shop = this.shop();
    const at = shop.cards.findIndex((c) => slot !== null && c.slot === slot);
    if (at < 0) return refuse(404, 'There is no card in that place.');
    if (!shop.cards[at].revealed) shop.cards[at] = clone(shop.faces.get(slot!)!);
    return [200, { card: clone(shop.cards[at]) }];
  }

  private buyCard(body: Json): Answer {
    const slot = intMember(body, 'slot');
    const accountId = intMember(body, 'account_id');
    if (!this.ownsCharacter(accountId)) return refuse(403, 'Pick one of your own characters.');
    const w = this.wallet();
    const card = this.shop().cards.find((c) => slot !== null && c.slot === slot);
    if (!card) return refuse(404, 'There is no card in that place.');
    // Every refusal of a card that exists carries the balance, which the page takes over.
    const price = card.price_tokens ?? 0;
    let error: string | null = null;
    if (!card.revealed) error = 'Reveal this card first.';
    else if (card.bought) error = 'You bought this already.';
    else if (!deliverable(card)) error = 'This offer is no longer in the store.';
    else if (!this.spend(w, price)) error = 'You need ' + price + ' tokens for this and have ' + w.tokens + '.';
    if (error) return [409, { ...this.balance(), error }];
    card.bought = true;
    const message = (card.title ?? 'Your offer') + ' is on its way to ' + this.characterName(accountId!) + '.';
    return [200, { ...this.balance(), message, card: clone(card) }];
  }

  private reroll(): Answer {
    const w = this.wallet();
    const shop = this.shop();
    const price = myShopReroll.price_tokens ?? 0;
    if (!myShopReroll.enabled) return refuse(409, 'Re-rolls are off for this shop.');
    // Without a balance: the page reads a 409 with `tokens` as too few tokens.
    if (shop.rerollUsed) return refuse(409, 'You used your re-roll for this shop.');
    if (!this.spend(w, price))
      return [409, { ...this.balance(), price_tokens: price, error: 'A re-roll costs ' + price + ' tokens and you have ' + w.tokens + '.' }];
    shop.rerollUsed = true;
    Object.assign(shop, deal(myShop.rerolled.map((c) => ({ slot: c.slot, revealed: false })), myShop.rerolled));
    return [200, this.balance()];
  }

  private checkCoupon(body: Json): Answer {
    const code = String(typeof body.code === 'string' ? body.code : '').trim().toUpperCase();
    const packId = intMember(body, 'pack_id');
    const pack = tokenPacks.packs.find((p) => packId !== null && p.id === packId);
    const found = (coupons.codes as Json)[code];
    if (!found) return refuse(404, coupons.unknown_error ?? 'That code is not valid.');
    if (!pack) return refuse(404, 'That pack is not on sale.');
    if (found.packs && !found.packs.includes(packId)) return refuse(400, coupons.wrong_pack_error ?? 'That code does not apply to this pack.');
    const list = pack.price_cents;
    const percent = found.percent_off ?? 0;
    const bonus = found.bonus_tokens ?? 0;
    const price = found.kind === 'percent_off' ? list - Math.trunc((list * percent + 50) / 100) : list;
    const tokens = pack.total_tokens + (found.kind === 'percent_off' ? 0 : bonus);
    return [
      200,
      {
        code,
        kind: found.kind,
        percent_off: percent,
        bonus_tokens: bonus,
        list_price_cents: list,
        list_price: money(list),
        price_cents: price,
        price: money(price),
        discount: money(list - price),
        tokens,
      },
    ];
  }

  /** A pack for one of the account's characters; a code applies exactly as its check answers. */
  private buyPack(body: Json): Answer {
    const pack = tokenPacks.packs.find((p) => p.id === intMember(body, 'pack_id'));
    if (!pack) return refuse(404, 'That pack is not on sale.');
    const character = intMember(body, 'account_id');
    if (!this.ownsCharacter(character)) return refuse(403, 'Pick one of your own characters.');
    let tokens = pack.total_tokens;
    if (body.code !== undefined && body.code !== null) {
      const [status, quote] = this.checkCoupon(body) as [number, Json];
      if (status !== 200) return [status, quote];
      tokens = quote.tokens;
    }
    return this.startCheckout({ character: character!, tokens }, tokens + ' tokens');
  }

  private startCheckout(goods: { character: number; tokens?: number; bonds?: number }, label: string): Answer {
    const id = checkout.session_id + '_' + (this.checkouts.size + 1);
    this.checkouts.set(id, { account: this.account.id, character: goods.character, tokens: goods.tokens ?? 0, bonds: goods.bonds ?? 0, polls: 0, delivered: null });
    return [200, { session_id: id, checkout_url: '/checkout/' + id, message: 'Finish paying for ' + label + ' in your browser.' }];
  }

  private checkoutStatus(id: string): Answer {
    const c = this.checkouts.get(id);
    if (!c || c.account !== this.account.id) return refuse(404, 'No such purchase.');
    const steps = checkout.statuses.slice(checkout.statuses.findIndex((s) => s !== 'pending'));
    const status = c.delivered ? 'claimed' : (steps[Math.min(c.polls++, steps.length - 1)] ?? 'claimed');
    if (status === 'claimed' && !c.delivered) {
      const w = this.wallet();
      w.tokens += c.tokens;
      w.paid += c.tokens;
      c.delivered = { account_id: c.character, tokens: c.tokens, bonds: c.bonds };
    }
    return [200, c.delivered ? { status, delivered: clone(c.delivered) } : { status }];
  }

  private claimCreatorCode(body: Json): Answer {
    const code = String(body.code ?? '').trim();
    if (!code) return refuse(400, 'Enter a creator code.');
    if (!/^[A-Za-z0-9]{2,24}$/.test(code)) return refuse(404, 'No creator has that code.');
    const w = this.wallet();
    if (w.creatorClaimed) return refuse(409, 'This account already has a creator code.');
    w.creatorClaimed = true;
    return [200, clone(creatorCode.claim)];
  }

  /** The two-factor endpoints, with real time-based codes for twofa.json's secret. */
  private async twoFactorAnswer(key: string, body: Json): Promise<Answer> {
    const tf = this.twoFactor;
    const code = String(body.code ?? '');
    const isTotp = async () => {
      const digits = code.replace(/[ \t]/g, '');
      return /^\d{6}$/.test(digits) && (await totpMatches(twofa.setup.secret, digits, Date.now()));
    };
    const trust = () => {
      const token = twofa.confirm.device_trust + '-' + ++tf.issued;
      tf.devices.add(token);
      return token;
    };
    switch (key) {
      case 'GET /auth/v2/2fa/status':
        return [200, { enabled: tf.enabled, backup_codes_left: tf.enabled ? tf.backupLeft.length : 0, remembered_devices: tf.enabled ? tf.devices.size : 0 }];
      case 'POST /auth/v2/2fa/setup':
        if (tf.enabled) return refuse(409, ALREADY_ON);
        tf.pending = true;
        return [200, clone(twofa.setup)];
      case 'POST /auth/v2/2fa/confirm': {
        if (tf.enabled) return refuse(409, ALREADY_ON);
        if (!tf.pending) return refuse(409, 'Start the two-factor setup first.');
        if (!(await isTotp())) return refuse(403, BAD_CODE);
        Object.assign(tf, { enabled: true, pending: false, backupLeft: twofa.confirm.backup_codes.map(normaliseCode) });
        const out: Json = { backup_codes: clone(twofa.confirm.backup_codes) };
        if (body.remember === true) out.device_trust = trust();
        return [200, out];
      }
      case 'POST /auth/v2/2fa/remember':
        if (!tf.enabled) return refuse(409, IS_OFF);
        if (!(await isTotp())) return refuse(403, BAD_CODE);
        return [200, { device_trust: trust() }];
      case 'POST /auth/v2/2fa/device':
        return [200, { trusted: tf.enabled && tf.devices.has(String(body.device_trust ?? '')) }];
      case 'POST /auth/v2/2fa/forget-devices': {
        const forgotten = tf.devices.size;
        tf.devices.clear();
        return [200, { forgotten }];
      }
      case 'POST /auth/v2/2fa/disable': {
        if (!tf.enabled) return refuse(409, IS_OFF);
        if (!code.trim()) return refuse(400, 'Enter a code from your app or a backup code.');
        const backup = tf.backupLeft.indexOf(normaliseCode(code));
        if (!(await isTotp())) {
          if (backup < 0) return refuse(403, BAD_CODE);
          tf.backupLeft.splice(backup, 1);
        }
        Object.assign(tf, { enabled: false, backupLeft: [] });
        tf.devices.clear();
        return [200, {}];
      }
    }
    return refuse(404, 'Not found.');
  }

  /** Signs in as the sample file's account under the asked name. */
  private signedIn(template: Json, username: string, extra: Json = {}): Answer {
    const answer = { ...clone(template), ...extra };
    answer.account.username = username;
    this.account = clone(answer.account);
    return [200, answer];
  }

  private signIn(body: Json): Answer {
    const username = String(body.username ?? '').trim();
    const password = typeof body.password === 'string' ? body.password : '';
    if (!username || !password) return refuse(400, 'Enter your username and password.');
    if (password === SAMPLE_RULES.wrongPassword) return refuse(403, 'Wrong username or password.');
    if (username.toLowerCase() !== SAMPLE_RULES.twoFactorUser) return this.signedIn(signInSample.sign_in, username);
    const code = String(body.code ?? '').replace(/[ \t]/g, '');
    if (!code) return [200, { twofa_required: true }];
    if (!/^\d{6}$/.test(code) || code === SAMPLE_RULES.wrongCode) return refuse(403, BAD_CODE);
    const trust = body.remember === true ? { device_trust: twofa.confirm.device_trust + '-' + signInSample.sign_in.account.id } : {};
    return this.signedIn(signInSample.sign_in, username, { twofa_enabled: true, ...trust });
  }

  private register(body: Json): Answer {
    const username = String(body.username ?? '').trim();
    const length = [...String(body.password ?? '')].length;
    if (!/^[A-Za-z0-9](?:[A-Za-z0-9 ]{1,10})[A-Za-z0-9]$/.test(username))
      return refuse(400, 'Usernames are 3 to 12 letters, numbers and spaces.');
    if (length < 8) return refuse(400, 'Passwords must be at least 8 characters long.');
    if (length > 128) return refuse(400, 'Passwords can be at most 128 characters long.');
    if (username.toLowerCase() === SAMPLE_RULES.takenName) return refuse(409, 'That username is taken.');
    return this.signedIn(signInSample.register, username);
  }

  private recover(body: Json): Answer {
    const username = String(body.username ?? '').trim();
    const code = String(body.recovery_code ?? '');
    const length = [...String(body.password ?? '')].length;
    if (!username || !code) return refuse(400, 'Enter your username and a recovery code.');
    if (length < 8) return refuse(400, 'Passwords must be at least 8 characters long.');
    if (length > 128) return refuse(400, 'Passwords can be at most 128 characters long.');
    if (!signInSample.register.recovery_codes.map(normaliseCode).includes(normaliseCode(code)))
      return refuse(403, 'That recovery code is not right.');
    return this.signedIn(signInSample.recover, username);
  }
}

function splitPath(path: string): [string, URLSearchParams] {
  const at = path.indexOf('?');
  return at < 0 ? [path, new URLSearchParams()] : [path.slice(0, at), new URLSearchParams(path.slice(at + 1))];
}

function reply([status, value]: Answer): HttpAnswer {
  return { status, body: JSON.stringify(value) };
}
