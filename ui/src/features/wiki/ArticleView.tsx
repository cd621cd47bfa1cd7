// An article: trail, title, infobox, lead, contents, body and navigation boxes; and the missing page.
import { useFrame, usePageState } from '../../frame/context';
import { assetUrl } from '../../util/assets';
import { panelBlocks, readText, type ContentPage, type Json } from '../../api/contentModel';
import { WikiActions } from './actions';
import { groupIcon, groupOf, infoboxRows, MAIN_SLUG, panelLinks, sectionsOf, splitArticle, WIKI_NAME, type WikiGroup } from './model';
import { Figure, Footer, WikiBlockGuard, WikiBlocks, WikiLink, WikiText } from './parts';

function Infobox({ panel, title, group }: { panel: Json; title: string; group: WikiGroup | null }) {
  const blocks = panelBlocks(panel);
  const image = blocks.find((b) => b.type === 'image') ?? null;
  const rows = infoboxRows(panel);
  const rest = blocks.filter((b) => b !== image && b.type !== 'text');
  return (
    <table class="wk-infobox" aria-label="Infobox">
      <thead>
        <tr>
          <th colSpan={2}>{title}</th>
        </tr>
      </thead>
      <tbody>
        <tr>
          <td colSpan={2} class="wk-infobox-picture">
            {image ? <Figure b={image} /> : <img src={assetUrl(groupIcon(group?.title ?? ''))} alt="" class="pixel" width={36} height={32} />}
          </td>
        </tr>
        <tr>
          <td colSpan={2} class="wk-infobox-sub">
            {readText(panel.title).trim() || 'In short'}
          </td>
        </tr>
        {rows.map((r, i) =>
          r.kind === 'pair' ? (
            <tr key={i}>
              <th scope="row">{r.key}</th>
              <td>{r.value}</td>
            </tr>
          ) : (
            <tr key={i}>
              <td colSpan={2}>{r.text}</td>
            </tr>
          ),
        )}
        {rest.length > 0 && (
          <tr>
            <td colSpan={2}>
              <WikiBlocks blocks={rest} inPanel />
            </td>
          </tr>
        )}
      </tbody>
    </table>
  );
}


function NavBox({ title, rows }: { title: string; rows: { head?: string; links: { slug: string; label: string }[] }[] }) {
  return (
    <table class="wk-navbox" aria-label={title}>
      <thead>
        <tr>
          <th colSpan={2}>{title}</th>
        </tr>
      </thead>
      <tbody>
        {rows.map((r, i) => (
          <tr key={i}>
            {r.head !== undefined && <th scope="row">{r.head}</th>}
            <td colSpan={r.head !== undefined ? 1 : 2}>
              {r.links.map((l, j) => (
                <>
                  {j > 0 && ' • '}
                  <WikiLink slug={l.slug}>{l.label}</WikiLink>
                </>
              ))}
            </td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

function Contents({ sections }: { sections: { id: string; heading: string }[] }) {
  const frame = useFrame();
  const hidden = usePageState().wikiContentsHidden;
  return (
    <nav class="wk-contents" aria-label="Contents">
      <div class="wk-contents-head">
        <b>Contents</b> [
        <a
          href="#"
          onClick={(e) => {
            e.preventDefault();
            frame.use(WikiActions).toggleContents();
          }}
        >
          {hidden ? 'show' : 'hide'}
        </a>
        ]
      </div>
      {!hidden && (
        <ol>
          {sections.map((s) => (
            <li key={s.id}>
              <a
                href={'#'}
                onClick={(e) => {
                  e.preventDefault();
                  document.getElementById(s.id)?.scrollIntoView({ behavior: 'smooth', block: 'start' });
                }}
              >
                {s.heading}
              </a>
            </li>
          ))}
        </ol>
      )}
    </nav>
  );
}

function AllGroupsBox({ groups, titles }: { groups: WikiGroup[]; titles: Record<string, string> }) {
  if (groups.length === 0) return null;
  return <NavBox title={WIKI_NAME} rows={groups.map((g) => ({ head: g.title, links: g.links.map((l) => ({ slug: l.slug, label: titles[l.slug] || l.label })) }))} />;
}

export function ArticleView({ page, groups, titles }: { page: ContentPage; groups: WikiGroup[]; titles: Record<string, string> }) {
  const a = splitArticle(page);
  const group = groupOf(groups, page.slug);
  const sections = sectionsOf(a.body);
  return (
    <article class="wk-article" data-view="article" data-slug={page.slug}>
      <div class="wk-trail">
        <WikiLink slug={MAIN_SLUG}>Main page</WikiLink>
        {group && <> › {group.title}</>} › {page.title}
      </div>
      <h1 class="wk-title">{a.title}</h1>
      <p class="wk-from">From the {WIKI_NAME}</p>
      {a.infobox && (
        <WikiBlockGuard id="infobox" block={a.infobox}>
          <Infobox panel={a.infobox} title={a.title} group={group} />
        </WikiBlockGuard>
      )}
      {a.lead.length > 0 && (
        <div class="wk-lead">
          {a.lead.map((b, i) => (
            <WikiText key={i} text={b.text} />
          ))}
        </div>
      )}
      {sections.length >= 3 && <Contents sections={sections} />}
      <div class="wk-body">
        <WikiBlocks blocks={a.body} />
      </div>
      {a.navs.map((p, i) => (
        <NavBox key={i} title={readText(p.title).trim() || 'See also'} rows={[{ links: panelLinks(p).map((l) => ({ slug: l.slug, label: titles[l.slug] || l.label })) }]} />
      ))}
      <AllGroupsBox groups={groups} titles={titles} />
      <Footer page={page} />
    </article>
  );
}


export function Missing({ slug, error }: { slug: string; error: string | null }) {
  return (
    <article class="wk-article" data-view="missing">
      <h1 class="wk-title">{error ? 'Page not loaded' : 'Page not found'}</h1>
      <p class="wk-from">From the {WIKI_NAME}</p>
      <p>{error ?? `The Tarn-Wick Wiki does not have a page called “${slug}” (yet).`}</p>
      <WikiLink slug={MAIN_SLUG}>Back to the main page</WikiLink>
    </article>
  );
}
