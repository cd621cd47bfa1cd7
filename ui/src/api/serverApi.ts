// The page's client of the game server. Every call goes through the host's `http` operation
// (inside the launcher the core adds the base address and the session; in mock mode the mock
// host answers from the sample server, which speaks the same wire, so the same rules apply).
// Reads are shared: a GET asked while the same GET is under way joins it, item models are kept,
// and an endpoint an older server lacks is remembered, so its fallback is asked at once. All of
// it lasts until `forget` (sign-out and a session's end); any POST ends the sharing of reads
// under way, since what they read may have changed.
import type { HttpAnswer } from '../host/commands';
import { missingEndpoint, type PageHost } from '../host/pageHost';
import { convertBonds, convertPacks, legacyPacks, type BondsOffer, type TokenPackList } from './packsModel';
import { readNews, type NewsItem } from './homeModel';
import { readProfilesAnswer, readWallet, type ProfilesAnswer } from './accountModel';
import { readBoard, readChatCharacters, readChatMessages, readChatSend, readHiscoresActivity, readHiscoresMeta, readLookup, readVote } from './socialModel';
import type { NavTab } from '../util/routes';
import { readNav, readStrings } from './uiModel';
import { readOffers, readTrades, type Offer, type Trade } from './marketModel';
import { countOrNull, encodePart, numberOrNull, texts } from './read';
import { convertShop, type PersonalShop, type RerollOffer } from './shopModel';
import { convertStore, type StoreRecord } from './storeModel';
import { SharedLoads } from '../util/shared';

const NOT_ANSWERING = 'The server is not answering.';
/** An answer without the part the page needs. */
export const UNREADABLE = 'The server sent an answer the page cannot read.';

export class ApiError extends Error {
  status: number;
  body: Record<string, any>;
  notJson: boolean;
  constructor(message: string, status: number, body: Record<string, any> = {}, notJson = false) {
    super(message);
    this.name = 'ApiError';
    this.status = status;
    this.body = body;
    this.notJson = notJson;
  }
}

/** A missing endpoint: 404, 405, or any 4xx whose body is not JSON (an older server's error page). */
export function isMissing(e: unknown): boolean {
  return e instanceof ApiError && missingEndpoint(e.status, e.notJson);
}

/** An error that ends the page's session when the store, profiles or wallet call gets it. */
export function endsSession(e: unknown): boolean {
  return e instanceof ApiError && e.status === 401;
}

async function orMissing<T, F>(p: Promise<T>, fallback: F): Promise<T | F> {
  try {
    return await p;
  } catch (e) {
    if (isMissing(e)) return fallback;
    throw e;
  }
}

const q = encodePart;
const isObj = (v: unknown): v is Record<string, any> => typeof v === 'object' && v !== null && !Array.isArray(v);

export interface WorldStatus {
  players: number;
  rebootSeconds: number;
}

export class ServerApi {
  private loads = new SharedLoads();
  /** Paths this server answered as missing; cleared by `forget`. */
  private missing = new Set<string>();
  /** Counts `forget`s, so that an answer of an earlier session remembers nothing. */
  private session = 0;

  constructor(
    private host: Pick<PageHost, 'http'>,
    private signedIn: () => boolean = () => true,
  ) {}

  /** Sign-out and a session's end: nothing read so far is shared with what comes next. */
  forget(): void {
    this.loads.forget();
    this.missing.clear();
    this.session++;
  }

  /** The transport: one request, the answer object or an `ApiError`. */
  async req(method: string, path: string, body?: unknown): Promise<Record<string, any>> {
    let answer: HttpAnswer;
    try {
      answer = await this.host.http(method, path, body === undefined ? null : JSON.stringify(body));
    } catch (e) {
      const text = typeof e === 'string' ? e : e instanceof Error && e.message ? e.message : NOT_ANSWERING;
      throw new ApiError(text || NOT_ANSWERING, 0);
    }
    let parsed: unknown = {};
    let notJson = false;
    if (answer.body !== '') {
      try {
        parsed = JSON.parse(answer.body);
      } catch {
        notJson = true;
      }
    }
    const obj = isObj(parsed) ? parsed : {};
    if (answer.status >= 200 && answer.status <= 299 && !notJson) return obj;
    const message =
      typeof obj.error === 'string'
        ? obj.error
        : answer.status === 0
          ? NOT_ANSWERING
          : 'The server returned ' + answer.status + '.';
    throw new ApiError(message, answer.status, obj, notJson);
  }

  /** A read, joining the same read under way; never one made before a sign-in or sign-out. */
  private get(path: string) {
    return this.loads.join((this.signedIn() ? 'in ' : 'out ') + path, () => this.req('GET', path));
  }
  private async post(path: string, body: unknown = {}) {
    try {
      return await this.req('POST', path, body);
    } finally {
      this.loads.changed();
    }
  }

  /**
   * A GET of an endpoint that older servers lack: null when this server answers it as missing,
   * which is remembered, so that the next ask goes to the fallback at once.
   */
  private async optional(path: string): Promise<Record<string, any> | null> {
    if (this.missing.has(path)) return null;
    const session = this.session;
    try {
      return await this.get(path);
    } catch (e) {
      if (!isMissing(e)) throw e;
      if (session === this.session) this.missing.add(path);
      return null;
    }
  }

  // ---- launcher endpoints ----

  async status(): Promise<WorldStatus> {
    const a = await this.get('/launcher/status');
    const players = countOrNull(a.players);
    if (players === null) throw new ApiError(NOT_ANSWERING, 0);
    const seconds = numberOrNull(a.reboot_seconds);
    const reboot = a.updating === true ? 0 : seconds !== null && seconds >= 0 ? seconds : -1;
    return { players, rebootSeconds: reboot };
  }

  async news(): Promise<NewsItem[]> {
    const a = await this.get('/launcher/news');
    return readNews(a.news);
  }

  async featured(): Promise<Record<string, any> | null> {
    try {
      const a = await this.get('/launcher/featured');
      return isObj(a.featured) ? a.featured : null;
    } catch {
      return null;
    }
  }

  home(): Promise<Record<string, any> | null> {
    return this.optional('/launcher/v2/home');
  }

  async ui(): Promise<{ nav: NavTab[]; strings: Record<string, string> } | null> {
    const a = await orMissing(this.get('/launcher/v2/ui'), null);
    if (!a || !isObj(a.strings)) return null;
    const nav = readNav(a.nav);
    return nav.length > 0 ? { nav, strings: readStrings(a.strings) } : null;
  }

  async page(slug: string): Promise<Record<string, any> | null> {
    try {
      return await this.get('/launcher/v2/pages/' + q(slug));
    } catch (e) {
      if (e instanceof ApiError && e.status === 404) return null;
      throw e;
    }
  }

  async store(): Promise<StoreRecord> {
    const v2 = await this.optional('/launcher/v2/store');
    if (v2) return convertStore(v2, 'v2');
    if (!this.signedIn()) throw new ApiError('Sign in to see the store.', 401);
    return convertStore(await this.get('/auth/store'), 'v1');
  }

  async tokenPacks(): Promise<TokenPackList> {
    const v2 = await this.optional('/launcher/v2/token-packs');
    if (v2) return convertPacks(v2);
    if (!this.signedIn()) throw new ApiError('Sign in to buy tokens.', 401);
    return legacyPacks(await this.get('/auth/store'));
  }

  async bonds(): Promise<BondsOffer | null> {
    const a = await orMissing(this.get('/launcher/v2/bonds'), null);
    return a ? convertBonds(a) : null;
  }

  async hiscoresMeta(): Promise<Record<string, any>> {
    return readHiscoresMeta(await this.get('/launcher/hiscores/meta'));
  }

  async hiscoresBoard(board: string, page: number, gameMode = -1, xpMode = -1, group?: string | null): Promise<Record<string, any>> {
    let path = '/launcher/hiscores/board?board=' + q(board) + '&page=' + page;
    if (gameMode >= 0) path += '&game_mode=' + gameMode;
    if (xpMode >= 0) path += '&xp_mode=' + xpMode;
    if (group) path += '&group=' + q(group);
    return readBoard(await this.get(path));
  }

  async hiscoresGroups(board: string, page: number, hardcore: boolean): Promise<Record<string, any>> {
    return readBoard(await this.get('/launcher/hiscores/groups?board=' + q(board) + '&page=' + page + (hardcore ? '&hardcore=1' : '')));
  }

  async hiscoresPlayer(name: string): Promise<Record<string, any>> {
    const v = readLookup('player', await this.get('/launcher/hiscores/player?name=' + q(name.trim())));
    if (!v) throw new ApiError(UNREADABLE, 0);
    return v;
  }

  async hiscoresActivity(name: string): Promise<Record<string, any>> {
    return readHiscoresActivity(await this.get('/launcher/hiscores/activity?name=' + q(name.trim())));
  }

  async hiscoresGroup(name: string): Promise<Record<string, any>> {
    const v = readLookup('group', await this.get('/launcher/hiscores/group?name=' + q(name.trim())));
    if (!v) throw new ApiError(UNREADABLE, 0);
    return v;
  }

  podiumModel(rank: number, board: string, gameMode = -1, xpMode = -1) {
    let path = '/launcher/v2/model/podium/' + rank + '?board=' + q(board);
    if (gameMode >= 0) path += '&game_mode=' + gameMode;
    if (xpMode >= 0) path += '&xp_mode=' + xpMode;
    return orMissing(this.get(path), null);
  }

  /** An item's or creature's model, kept: the icons, turntables and model blocks of one item share one answer. */
  model(kind: 'item' | 'npc', id: number | string) {
    const path = '/launcher/v2/model/' + kind + '/' + q(String(id));
    return this.loads.keep(path, () => orMissing(this.get(path), null));
  }

  async tradingPostOffers(search = ''): Promise<Offer[]> {
    const text = search.trim();
    const a = await this.get('/launcher/trading-post/offers?kind=all' + (text ? '&q=' + q(text) : ''));
    return readOffers(a.offers);
  }

  /** The server's launcher configuration (the page reads `item_picture_url`); missing: null. */
  launcherConfig(): Promise<Record<string, any> | null> {
    return orMissing(this.get('/launcher/config'), null);
  }

  async tradingPostRecent(): Promise<Trade[]> {
    const a = await this.get('/launcher/trading-post/recent');
    return readTrades(a.trades);
  }

  // ---- account endpoints ----

  async profiles(): Promise<ProfilesAnswer> {
    return readProfilesAnswer(await this.get('/auth/profiles'));
  }

  async wallet(): Promise<{ tokens?: number; paid_tokens?: number } | null> {
    const a = await orMissing(this.get('/auth/v2/wallet'), null);
    return a ? readWallet(a) : null;
  }

  async linkCode(): Promise<string> {
    const a = await this.post('/auth/link-code');
    if (typeof a.code !== 'string' && typeof a.code !== 'number')
      throw new ApiError('The server did not return a code.', 500, a);
    return String(a.code);
  }

  creatorCode() {
    return orMissing(this.get('/auth/v2/creator-code'), null);
  }

  async claimCreatorCode(code: string): Promise<string> {
    const a = await this.post('/auth/v2/creator-code', { code: code.trim() });
    return typeof a.message === 'string' ? a.message : 'Creator code added.';
  }

  /** The two-factor status; a missing endpoint gives null. */
  async twoFactorStatus(): Promise<{ enabled: boolean; backup_codes_left: number; remembered_devices: number } | null> {
    const a = await orMissing(this.get('/auth/v2/2fa/status'), null);
    if (!a) return null;
    return { enabled: a.enabled === true, backup_codes_left: countOrNull(a.backup_codes_left) ?? 0, remembered_devices: countOrNull(a.remembered_devices) ?? 0 };
  }

  twoFactorSetup() {
    return this.post('/auth/v2/2fa/setup');
  }

  async twoFactorConfirm(code: string, remember: boolean, label: string) {
    const a = await this.post('/auth/v2/2fa/confirm', { code, remember, label });
    return {
      backupCodes: texts(a.backup_codes, 100),
      deviceTrust: typeof a.device_trust === 'string' ? a.device_trust : null,
    };
  }

  twoFactorRemember(code: string, label: string) {
    return this.post('/auth/v2/2fa/remember', { code, label });
  }

  twoFactorDevice(deviceTrust: string) {
    return this.post('/auth/v2/2fa/device', { device_trust: deviceTrust });
  }

  async twoFactorForget(): Promise<number> {
    const a = await this.post('/auth/v2/2fa/forget-devices');
    return typeof a.forgotten === 'number' ? a.forgotten : 0;
  }

  async twoFactorDisable(code: string): Promise<void> {
    await this.post('/auth/v2/2fa/disable', { code });
  }

  characterModel(login: string) {
    return orMissing(this.get('/auth/v2/model/character/' + q(login)), null);
  }

  async vote(): Promise<Record<string, any>> {
    const v = readVote(await this.get('/auth/v2/vote'));
    if (!v) throw new ApiError(UNREADABLE, 0);
    return v;
  }

  async fcCharacters(): Promise<Record<string, any>> {
    return readChatCharacters(await this.get('/auth/v2/fc/characters'));
  }

  async fcMessages(accountId: number, channel: string, after: number): Promise<Record<string, any>> {
    return readChatMessages(await this.get('/auth/v2/fc/messages?account_id=' + accountId + '&channel=' + q(channel) + '&after=' + after));
  }

  async fcSend(accountId: number, channel: string, text: string): Promise<Record<string, any>> {
    return readChatSend(await this.post('/auth/v2/fc/send', { account_id: accountId, channel, text }));
  }

  async fcLeave(accountId: number, channel: string): Promise<void> {
    await this.post('/auth/v2/fc/leave', { account_id: accountId, channel }).catch(() => undefined);
  }

  buyWithTokens(productId: string | number, accountId: number, quantity: number) {
    return this.post('/auth/v2/store/buy', { product_id: productId, account_id: accountId, quantity });
  }

  async myShop(): Promise<PersonalShop | null> {
    return convertShop(await orMissing(this.get('/auth/v2/my-shop'), null));
  }

  revealCard(slot: number) {
    return this.post('/auth/v2/my-shop/reveal', { slot });
  }

  buyCard(slot: number, accountId: number) {
    return this.post('/auth/v2/my-shop/buy', { slot, account_id: accountId });
  }

  /** The re-roll offer; a missing endpoint or a failure counts as none. */
  async rerollOffer(): Promise<RerollOffer | null> {
    const a = await this.get('/auth/v2/my-shop/reroll').catch(() => null);
    return a ? { enabled: a.enabled === true, priceTokens: typeof a.price_tokens === 'number' ? a.price_tokens : 0, used: a.used === true } : null;
  }

  reroll() {
    return this.post('/auth/v2/my-shop/reroll');
  }

  checkCoupon(code: string, packId: number) {
    return this.post('/auth/v2/coupons/check', { code: code.trim(), pack_id: packId });
  }

  buyTokenPack(packId: number, accountId: number, coupon?: string) {
    const body: Record<string, unknown> = { pack_id: packId, account_id: accountId };
    if (coupon && coupon.trim()) body.code = coupon.trim();
    return this.post('/auth/v2/token-packs/buy', body);
  }

  buyBonds(accountId: number, quantity: number) {
    return this.post('/auth/v2/bonds/buy', { account_id: accountId, quantity });
  }

  olderStore() {
    return this.get('/auth/store');
  }

  olderCheckout(productId: string, accountId: number | string) {
    return this.post('/auth/store/buy', { product_id: productId, account_id: String(accountId) });
  }

  async purchaseStatus(sessionId: string): Promise<string> {
    const a = await this.get('/auth/store/status?session=' + q(sessionId));
    const status = typeof a.status === 'string' ? a.status : 'pending';
    // A purchase that ended changed the balance: a balance read under way is from before.
    if (status !== 'pending') this.loads.changed();
    return status;
  }
}
