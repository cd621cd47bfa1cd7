// The wiki's main page: the welcome header with its counts, then its rows as portals of cards.
import { assetUrl } from '../../util/assets';
import { isRecord, panelBlocks, readText, type ContentPage, type Json } from '../../api/contentModel';
import { groupIcon, isLinkPanel, longDate, panelLinks, mainHeader, welcomeTitle, WIKI_NAME, type WikiGroup } from './model';
import { Figure, Footer, WikiBlockGuard, WikiBlocks, WikiLink, WikiText } from './parts';

function MainCard({ panel, groups }: { panel: Json; groups: WikiGroup[] }) {
  const link = isLinkPanel(panel);
  const links = link ? panelLinks(panel) : [];
  const image = panelBlocks(panel).find((b) => b.type === 'image') ?? null;
  const title = readText(panel.title) || (link ? 'Pages' : '');
  const group = groups.find((g) => g.title === title) ?? null;
  return (
    <section class="wk-card" aria-label={title || 'Card'}>
      <div class="wk-card-picture">{image ? <Figure b={{ ...image, alt: '' }} /> : <img src={assetUrl(groupIcon(group?.title ?? title))} alt="" class="pixel" width={36} height={32} />}</div>
      <div class="wk-kicker">{link ? links.length + (links.length === 1 ? ' article' : ' articles') : WIKI_NAME}</div>
      <h2 class="wk-card-title">{title}</h2>
      {link ? (
        <ul class="wk-links">
          {links.map((l) => (
            <li key={l.slug}>
              <WikiLink slug={l.slug}>{l.label}</WikiLink>
            </li>
          ))}
        </ul>
      ) : (
        <WikiBlocks blocks={panelBlocks(panel).filter((b) => b !== image)} inPanel />
      )}
    </section>
  );
}

export function MainPage({ page, groups }: { page: ContentPage; groups: WikiGroup[] }) {
  const { heading, lead } = mainHeader(page);
  const taken = new Set<unknown>(heading ? [heading, ...lead] : []);
  const articles = new Set(groups.flatMap((g) => g.links.map((l) => l.slug))).size;
  return (
    <article class="wk-article wk-mainpage" data-view="main">
      <header class="wk-welcome">
        <h1 class="wk-title">{welcomeTitle((heading && readText(heading.text)) || page.title)}</h1>
        {lead.map((b, i) => (
          <div class="wk-lead" key={i}>
            <WikiText text={b.text} />
          </div>
        ))}
        {articles > 0 && (
          <dl class="wk-counts">
            <dt>Number of articles:</dt>
            <dd>{articles}</dd>
            <dt>Number of groups:</dt>
            <dd>{groups.length}</dd>
            <dt>Last published:</dt>
            <dd>{longDate(page.publishedAt)}</dd>
          </dl>
        )}
      </header>
      {page.content.rows.map((r) => {
        const cols = r.columns.map((c) => c.blocks.filter(isRecord).filter((b) => !taken.has(b)));
        if (cols.every((c) => c.length === 0)) return null;
        return (
          <div class="wk-portal-row" key={r.id} data-row={r.id}>
            {cols.map((blocks, i) => (
              <div class="wk-portal" key={i} style={{ flex: `${r.columns[i].width} 1 ${r.columns[i].width * 240}px` }}>
                {blocks.map((b, j) => (b.type === 'panel' ? (
                  <WikiBlockGuard key={j} id={readText(b.id) || 'card'} block={b}>
                    <MainCard panel={b} groups={groups} />
                  </WikiBlockGuard>
                ) : (
                  <WikiBlocks key={j} blocks={[b]} />
                )))}
              </div>
            ))}
          </div>
        );
      })}
      <Footer page={page} />
    </article>
  );
}
