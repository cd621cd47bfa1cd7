// The Trading Post: open offers asked on entering, and once a changed search has been still for
// 250 ms (only the newest answer shown); recent trades on entering and every 30 s while the screen
// is shown; the home screen's activity list every 60 s while it is shown; the item-picture
// service's address from the server's configuration, asked once.
import type { Offer, Trade } from '../../components/TradingPost';
import type { Frame } from '../../frame/controller';
import { errorText } from '../../util/format';
import { Asker } from '../../util/ask';
import { loadOnce } from '../../util/once';
import { Poll } from '../../util/poll';

export const SEARCH_QUIET_MS = 250;
export const TRADES_EVERY_MS = 30_000;
export const ACTIVITY_EVERY_MS = 60_000;

export class MarketActions {
  private searchTimer: unknown = null;
  /** Only the answer to the latest offers request is shown. */
  private offers = new Asker();
  private trades: Poll<Trade[]>;
  private activity: Poll<Trade[]>;
  private config = loadOnce(() => this.loadConfig());

  constructor(private frame: Frame) {
    const recent = () => frame.api.tradingPostRecent() as Promise<Trade[]>;
    this.trades = new Poll({
      timers: frame.screenTimers,
      every: TRADES_EVERY_MS,
      load: recent,
      apply: (trades) => this.set({ trades, tradesError: null }),
      fail: (e) => this.set({ tradesError: errorText(e) }),
    });
    this.activity = new Poll({
      timers: frame.screenTimers,
      every: ACTIVITY_EVERY_MS,
      load: recent,
      apply: (activity) => frame.merge({ activity, activityFailed: false }),
      fail: (e) => {
        console.error('trading post activity failed', e);
        frame.merge({ activityFailed: true });
      },
    });
  }

  private set(part: Partial<Frame['state']['market']>): void {
    this.frame.merge({ market: { ...this.frame.state.market, ...part } });
  }

  /**
   * Entering the screen: the offers for the current search at once (the wait is for a search
   * being typed, and this one is not changing), and the trades, then every 30 s.
   */
  enter(): void {
    this.config.run();
    this.frame.timers.clearTimeout(this.searchTimer);
    this.searchTimer = null;
    void this.loadOffers(this.frame.state.market.search);
    this.trades.start();
  }

  /** Leaving the screen: the search waits no more, an offers answer under way is dropped. */
  leave(): void {
    this.frame.timers.clearTimeout(this.searchTimer);
    this.searchTimer = null;
    this.offers.drop();
    this.trades.stop();
  }

  /** Sign-out and a session's end: the screen's work and the home screen's list stop. */
  stop(): void {
    this.leave();
    this.hideActivity();
  }

  /** The search text changed: its offers are asked once it has been still for 250 ms. */
  searchChanged(text: string): void {
    this.set({ search: text });
    this.frame.timers.clearTimeout(this.searchTimer);
    this.searchTimer = this.frame.timers.setTimeout(() => {
      this.searchTimer = null;
      void this.loadOffers(text);
    }, SEARCH_QUIET_MS);
  }

  async loadOffers(text: string): Promise<void> {
    await this.offers.ask(
      () => this.frame.api.tradingPostOffers(text) as Promise<Offer[]>,
      (offers) => this.set({ offers, offersFor: text.trim(), offersError: null }),
      (e) => this.set({ offersError: errorText(e) }),
    );
  }

  /** The home screen's activity list: at once, then every minute while it is shown. */
  showActivity(): void {
    this.config.run();
    this.activity.start();
  }

  hideActivity(): void {
    this.activity.stop();
  }

  private async loadConfig(): Promise<void> {
    try {
      const c = await this.frame.api.launcherConfig();
      const base = c && typeof c.item_picture_url === 'string' && c.item_picture_url.trim() !== '' ? c.item_picture_url.trim() : null;
      this.frame.merge({ itemPictureBase: base });
    } catch (e) {
      // Without the address the pictures start at the page's own icons; asked again next time.
      console.error('launcher configuration failed', e);
      throw e;
    }
  }
}
