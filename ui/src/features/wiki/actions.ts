// The wiki's pages (each slug asked once while the page lives) and its search index, built the
// first time the search box is used: the main page first, then every group's articles.
import type { Frame } from '../../frame/controller';
import type { ContentPage } from '../../api/contentModel';
import { articleSlugs, MAIN_SLUG, searchEntry, wikiGroups } from './model';

export class WikiActions {
  private building: Promise<void> | null = null;

  constructor(private frame: Frame) {}

  /** The main page and the page asked for, each loaded once. */
  open(slug: string): void {
    void this.frame.services.ensurePage(MAIN_SLUG);
    if (slug !== MAIN_SLUG) void this.frame.services.ensurePage(slug);
  }

  buildIndex(): Promise<void> {
    if (this.building) return this.building;
    this.building = (async () => {
      const main = (await this.frame.services.ensurePage(MAIN_SLUG)).page ?? null;
      const groups = wikiGroups(main);
      const slugs = [MAIN_SLUG, ...articleSlugs(groups)];
      const slots = await Promise.all(slugs.map((s) => this.frame.services.ensurePage(s)));
      // Pages that failed or are missing stay out of the index.
      const pages = slots.map((s) => s.page).filter((p): p is ContentPage => !!p);
      this.frame.merge({ wikiIndex: pages.map((p) => searchEntry(p, groups)) });
    })();
    return this.building;
  }

  toggleContents(): void {
    this.frame.merge({ wikiContentsHidden: !this.frame.state.wikiContentsHidden });
  }
}
