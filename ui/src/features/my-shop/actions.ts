// The personal shop: loading it (once when a header is shown, afresh on its screen), the reveal
// show or the reveal in place, buying a card and the re-roll. Sign-out forgets what was loaded.
import { ApiError } from '../../api/serverApi';
import { convertCard, type ShopCard } from '../../api/shopModel';
import type { Frame } from '../../frame/controller';
import { errorText, formatNumber } from '../../util/format';
import { Asker } from '../../util/ask';
import { loadOnce } from '../../util/once';
import { cardBuyText, cardNotEnough, faceDown, REVEAL_ALL_GAP_MS, rerollAskText, rerollNotEnough, TURN_MS } from './model';
import { RevealShow } from './show';
import { takePurchase } from '../../components/purchase';

const NO_CHARACTER = 'Create or link a character first: purchases are delivered to a character.';
const REROLLED = 'Your shop was re-rolled: fresh cards to reveal!';
const didNotWork = (e: unknown) => "That didn't work: " + errorText(e);

export function reducedMotion(): boolean {
  return typeof matchMedia === 'function' && matchMedia('(prefers-reduced-motion: reduce)').matches;
}

export class MyShopActions {
  private shop = loadOnce(() => this.loadShopNow());
  /** Shop loads overlap (the header's, the screen's, after a purchase): the newest answer counts. */
  private shopLoads = new Asker();
  private rerollLoads = new Asker();
  /** The reveals "Reveal all" spaces out under reduced motion, still to come. */
  private spaced = new Set<unknown>();
  readonly show: RevealShow;

  constructor(private frame: Frame) {
    this.show = new RevealShow({
      timers: frame.screenTimers,
      now: () => Date.now(),
      reveal: (slot) => this.askReveal(slot),
      put: (card) => this.put(card),
      fail: (e) => this.failed(e),
      changed: (myShopStage) => frame.merge({ myShopStage }),
    });
  }

  /** Loads the shop once (only while signed in); `force` loads it again. */
  loadShop(force = false): Promise<void> | void {
    if (!this.frame.state.session.signedIn) return;
    if (force) return this.loadShopNow().catch((e) => console.error('shop load failed', e));
    this.shop.run();
  }

  private async loadShopNow(): Promise<void> {
    // A failure is passed on, so that the next header load tries again.
    const failed: unknown[] = [];
    await this.shopLoads.ask(
      () => this.frame.api.myShop(),
      (myShop) => this.frame.merge({ myShop, myShopLoaded: true }),
      (e) => {
        this.frame.merge({ myShopLoaded: true });
        failed.push(e);
      },
    );
    if (failed.length > 0) throw failed[0];
  }

  async loadReroll(): Promise<void> {
    const failed: unknown[] = [];
    await this.rerollLoads.ask(
      () => this.frame.api.rerollOffer(),
      (myShopReroll) => this.frame.merge({ myShopReroll }),
      (e) => void failed.push(e),
    );
    if (failed.length > 0) throw failed[0];
  }

  /**
   * Entering the screen, and the end time passing while it is shown: both loaded afresh, and
   * together, since the offer does not need the shop's answer.
   */
  async enter(): Promise<void> {
    await Promise.all([this.loadShop(true), this.loadReroll().catch((e) => console.error('re-roll offer failed', e))]);
  }

  /**
   * Sign-out and a session's end: the show ends, spaced reveals are called off, loads under way
   * are dropped and the shop counts as not loaded.
   */
  stop(): void {
    this.show.reset();
    for (const t of this.spaced) this.frame.screenTimers.clearTimeout(t);
    this.spaced.clear();
    this.shopLoads.drop();
    this.rerollLoads.drop();
    this.shop.reset();
  }

  private async askReveal(slot: number): Promise<ShopCard> {
    const a = await this.frame.api.revealCard(slot);
    if (!a.card || typeof a.card !== 'object') throw new Error('The server did not return the card.');
    return convertCard(a.card);
  }

  private put(card: ShopCard): void {
    const shop = this.frame.state.myShop;
    if (!shop) return;
    this.frame.merge({ myShop: { ...shop, cards: shop.cards.map((c) => (c.slot === card.slot ? card : c)) } });
  }

  private failed(e: unknown): void {
    this.frame.openDialog({ title: 'My Shop', body: didNotWork(e) });
    void this.loadShop(true);
  }

  // ---- revealing ----

  reveal(slot: number): void {
    if (reducedMotion()) void this.revealInPlace(slot);
    else this.show.add([slot]);
  }

  revealAll(): void {
    const slots = faceDown(this.frame.state.myShop?.cards ?? []).map((c) => c.slot);
    if (!reducedMotion()) return this.show.add(slots);
    slots.forEach((slot, i) => {
      if (i === 0) return void this.revealInPlace(slot);
      const t = this.frame.screenTimers.setTimeout(() => {
        this.spaced.delete(t);
        void this.revealInPlace(slot);
      }, i * REVEAL_ALL_GAP_MS);
      this.spaced.add(t);
    });
  }

  /** Reduced motion: the card turns where it lies. */
  async revealInPlace(slot: number): Promise<void> {
    const f = this.frame;
    if (f.state.myShopBusy.includes(slot)) return;
    f.merge({ myShopBusy: [...f.state.myShopBusy, slot] });
    try {
      const card = await this.askReveal(slot);
      this.put(card);
      f.merge({ myShopTurning: [...f.state.myShopTurning, slot] });
      f.screenTimers.setTimeout(() => f.merge({ myShopTurning: f.state.myShopTurning.filter((s) => s !== slot) }), TURN_MS);
    } catch (e) {
      this.failed(e);
    } finally {
      f.merge({ myShopBusy: f.state.myShopBusy.filter((s) => s !== slot) });
    }
  }

  // ---- buying ----

  /** A press while the characters are still coming waits for them, rather than finding none. */
  buy(card: ShopCard): void {
    this.frame.services.afterCharacters(() => this.buyNow(card));
  }

  private buyNow(card: ShopCard): void {
    const f = this.frame;
    const s = f.state;
    const chosen = s.profiles.find((c) => c.login_username === s.profile) ?? null;
    if (!chosen) return f.openDialog({ title: 'My Shop', body: NO_CHARACTER });
    if (s.tokens !== null && s.tokens < card.priceTokens) {
      return f.openDialog({ title: 'Not enough tokens', body: cardNotEnough(card, s.tokens), confirm: 'Buy tokens', onConfirm: () => f.navigate('/store/tokens') });
    }
    const name = (login: string) => s.profiles.find((c) => c.login_username === login)?.display_name ?? login;
    f.openDialog({
      title: 'Buy with tokens',
      body: cardBuyText(card, chosen.display_name),
      pick: {
        label: 'For which character?',
        options: s.profiles.map((c) => ({ value: c.login_username, label: c.display_name })),
        value: chosen.login_username,
        body: (login) => cardBuyText(card, name(login)),
      },
      confirm: 'Buy',
      onConfirm: (_text, picked) => {
        const to = s.profiles.find((c) => c.login_username === picked) ?? chosen;
        void this.buyCard(card.slot, to.account_id);
      },
    });
  }

  async buyCard(slot: number, accountId: number): Promise<void> {
    const f = this.frame;
    try {
      const a = await f.api.buyCard(slot, accountId);
      if (a.card && typeof a.card === 'object') this.put(convertCard(a.card));
      takePurchase(f, a);
    } catch (e) {
      if (e instanceof ApiError && e.status === 409 && typeof e.body.tokens === 'number') f.merge({ tokens: e.body.tokens });
      else void f.services.loadWallet();
      f.openDialog({ title: 'My Shop', body: didNotWork(e) });
      void this.loadShop(true);
    }
  }

  // ---- the re-roll ----

  reroll(): void {
    const f = this.frame;
    const s = f.state;
    const offer = s.myShopReroll;
    if (!offer || !offer.enabled || offer.used || s.myShopRerolling || this.show.onScreen) return;
    const price = offer.priceTokens;
    if (s.tokens !== null && s.tokens < price) {
      return f.openDialog({ title: 'Not enough tokens', body: rerollNotEnough(price, s.tokens), confirm: 'Buy tokens', onConfirm: () => f.navigate('/store/tokens') });
    }
    const anyBought = s.myShop?.cards.some((c) => c.bought) ?? false;
    f.openDialog({
      title: 'Re-roll your shop?',
      body: rerollAskText(price, anyBought, s.myShop?.endsAt ?? null, Date.now()),
      confirm: 'Re-roll for ' + formatNumber(price) + ' tokens',
      onConfirm: () => void this.rerollNow(),
    });
  }

  async rerollNow(): Promise<void> {
    const f = this.frame;
    const offer = f.state.myShopReroll;
    if (!offer || f.state.myShopRerolling) return;
    f.merge({ myShopRerolling: true });
    try {
      const a = await f.api.reroll();
      f.merge({
        tokens: typeof a.tokens === 'number' ? a.tokens : f.state.tokens,
        paidTokens: typeof a.paid_tokens === 'number' ? a.paid_tokens : f.state.paidTokens,
        myShopReroll: { ...offer, used: true },
        myShopRerolling: false,
      });
      await this.loadShop(true);
      f.showToast(REROLLED);
    } catch (e) {
      f.merge({ myShopRerolling: false });
      if (e instanceof ApiError && e.status === 409 && typeof e.body.tokens === 'number') {
        f.merge({ tokens: e.body.tokens });
        const price = typeof e.body.price_tokens === 'number' ? e.body.price_tokens : offer.priceTokens;
        f.openDialog({ title: 'Not enough tokens', body: rerollNotEnough(price, e.body.tokens), confirm: 'Buy tokens', onConfirm: () => f.navigate('/store/tokens') });
      } else {
        void f.services.loadWallet();
        f.openDialog({ title: 'My Shop', body: didNotWork(e) });
      }
      await this.loadShop(true);
      await this.loadReroll().catch(() => undefined);
    }
  }
}
