// Loading content pages. A free page is asked again on every visit while the remembered answer
// shows; the wiki asks each slug once and shares a load in flight. The home page the server
// offers is kept in local storage too, so the next start shows it at once.
import type { Frame } from '../../frame/controller';
import { errorText } from '../../util/format';
import { storage } from '../../util/storage';
import { readPage, type ContentPage } from '../../api/contentModel';
import { EMPTY_SLOT, type PageSlot } from '../../api/contentModel';

export const HOME_PAGE_KEY = 'tarnwick.homePage';

export class ContentActions {
  private inFlight = new Map<string, Promise<PageSlot>>();

  constructor(private frame: Frame) {}

  slot(slug: string): PageSlot {
    return this.frame.state.pages[slug] ?? EMPTY_SLOT;
  }

  private put(slug: string, slot: PageSlot): void {
    this.frame.merge({ pages: { ...this.frame.state.pages, [slug]: slot } });
  }

  /** Asks for a page now (one request per slug at a time); the remembered answer stays until it lands. */
  refresh(slug: string): Promise<PageSlot> {
    const running = this.inFlight.get(slug);
    if (running) return running;
    this.put(slug, { ...this.slot(slug), loading: true });
    const load = this.frame.api
      .page(slug)
      .then(
        (a): PageSlot => ({ page: a === null ? null : readPage(slug, a), error: null, loading: false }),
        (e): PageSlot => ({ page: this.slot(slug).page, error: errorText(e), loading: false }),
      )
      .then((slot) => {
        this.inFlight.delete(slug);
        this.put(slug, slot);
        return slot;
      });
    this.inFlight.set(slug, load);
    return load;
  }

  /** A page asked once while the page lives (the wiki's way). */
  ensure(slug: string): Promise<PageSlot> {
    const s = this.slot(slug);
    if (s.page !== undefined && !s.error) return Promise.resolve(s);
    return this.refresh(slug);
  }

  /** The home page remembered from the last visit, if any. */
  rememberedHome(): ContentPage | null {
    try {
      const raw = storage.get(HOME_PAGE_KEY);
      return raw ? readPage('home', JSON.parse(raw)) : null;
    } catch {
      return null;
    }
  }

  /** Asks for the home page; what is found (or that there is none) is kept for the next visit. */
  async refreshHome(): Promise<void> {
    const before = this.slot('home');
    if (before.page === undefined) {
      const kept = this.rememberedHome();
      if (kept) this.put('home', { page: kept, error: null, loading: false });
    }
    const slot = await this.refresh('home');
    if (slot.error) return;
    if (slot.page) storage.set(HOME_PAGE_KEY, JSON.stringify(slot.page.source));
    else storage.remove(HOME_PAGE_KEY);
  }
}
