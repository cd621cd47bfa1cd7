// The Trading Post: open offers asked once the search has been still for 250 ms, recent trades
// on entering and every 30 s; the home screen's activity list every 60 s; the item-picture
// service's address from the server's configuration, asked once.
import type { Offer, Trade } from '../../components/TradingPost';
import type { Frame } from '../../frame/controller';
import { errorText } from '../../util/format';
import { loadOnce } from '../../util/once';

export const SEARCH_QUIET_MS = 250;
export const TRADES_EVERY_MS = 30_000;
export const ACTIVITY_EVERY_MS = 60_000;

/** A repeating load that can be stopped (the page's timers have no clearInterval). */
class Repeat {
  private timer: unknown = null;
  private live = false;
  constructor(
    private frame: Frame,
    private every: number,
    private load: () => Promise<void>,
  ) {}
  start(): void {
    if (this.live) return;
    this.live = true;
    const tick = async () => {
      await this.load();
      if (this.live) this.timer = this.frame.timers.setTimeout(() => void tick(), this.every);
    };
    void tick();
  }
  stop(): void {
    this.live = false;
    this.frame.timers.clearTimeout(this.timer);
    this.timer = null;
  }
}

export class MarketActions {
  private searchTimer: unknown = null;
  /** Only the answer to the latest offers request is shown. */
  private offersAsked = 0;
  private trades: Repeat;
  private activity: Repeat;
  private config = loadOnce(() => this.loadConfig());

  constructor(private frame: Frame) {
    this.trades = new Repeat(frame, TRADES_EVERY_MS, () => this.loadTrades());
    this.activity = new Repeat(frame, ACTIVITY_EVERY_MS, () => this.loadActivity());
  }

  private set(part: Partial<Frame['state']['market']>): void {
    this.frame.merge({ market: { ...this.frame.state.market, ...part } });
  }

  /** Entering the screen: the offers for the current search and the trades, then every 30 s. */
  enter(): void {
    this.config.run();
    this.searchChanged(this.frame.state.market.search);
    this.trades.start();
  }

  leave(): void {
    this.frame.timers.clearTimeout(this.searchTimer);
    this.searchTimer = null;
    this.trades.stop();
  }

  searchChanged(text: string): void {
    this.set({ search: text });
    this.frame.timers.clearTimeout(this.searchTimer);
    this.searchTimer = this.frame.timers.setTimeout(() => {
      this.searchTimer = null;
      void this.loadOffers(text);
    }, SEARCH_QUIET_MS);
  }

  async loadOffers(text: string): Promise<void> {
    const asked = ++this.offersAsked;
    try {
      const offers = (await this.frame.api.tradingPostOffers(text)) as Offer[];
      if (asked === this.offersAsked) this.set({ offers, offersFor: text.trim(), offersError: null });
    } catch (e) {
      if (asked === this.offersAsked) this.set({ offersError: errorText(e) });
    }
  }

  async loadTrades(): Promise<void> {
    try {
      this.set({ trades: (await this.frame.api.tradingPostRecent()) as Trade[], tradesError: null });
    } catch (e) {
      this.set({ tradesError: errorText(e) });
    }
  }

  /** The home screen's activity list: at once, then every minute while it is shown. */
  showActivity(): void {
    this.config.run();
    this.activity.start();
  }

  hideActivity(): void {
    this.activity.stop();
  }

  async loadActivity(): Promise<void> {
    try {
      this.frame.merge({ activity: (await this.frame.api.tradingPostRecent()) as Trade[], activityFailed: false });
    } catch (e) {
      console.error('trading post activity failed', e);
      this.frame.merge({ activityFailed: true });
    }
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
