// The wiki: content pages in an encyclopedia frame of its own light palette: the side column of
// groups, the top bar with the search, and the main page, an article or the full search results.
import type { ComponentChildren, VNode } from 'preact';
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { RichText } from '../../components/RichText';
import { SpriteImage } from '../../components/SpriteImage';
import { Boundary } from '../../frame/Boundary';
import { useFrame, usePageState } from '../../frame/context';
import { assetUrl } from '../../util/assets';
import { targetRoute, type Screen, type Target } from '../../util/routes';
import { EMBEDS } from '../../components/embeds';
import { blockTarget, imageUrl, isRecord, panelBlocks, parseWikiText, readNumber, readText, type ContentPage, type Json } from '../../api/contentModel';
import { EMPTY_SLOT } from '../../api/contentModel';
import { WikiActions } from './actions';
import {
  anchorOf,
  footerText,
  fullResults,
  groupIcon,
  groupOf,
  infoboxRows,
  isLinkPanel,
  longDate,
  MAIN_SLUG,
  markPieces,
  panelLinks,
  resultsCount,
  sectionsOf,
  splitArticle,
  suggest,
  mainHeader,
  welcomeTitle,
  wikiGroups,
  WIKI_NAME,
  type WikiGroup,
} from './model';

const pageRoute = (slug: string) => '/page/' + slug;

function useGo() {
  const frame = useFrame();
  return (route: string) => frame.navigate(route);
}

function WikiLink({ slug, section, children, class: cls }: { slug: string; section?: string; children: ComponentChildren; class?: string }) {
  const go = useGo();
  const route = pageRoute(slug) + (section ? '/' + section : '');
  return (
    <a
      class={cls}
      href={'#' + route}
      onClick={(e) => {
        e.preventDefault();
        go(route);
      }}
    >
      {children}
    </a>
  );
}

function WikiText({ text }: { text: unknown }) {
  const frame = useFrame();
  return (
    <RichText
      paragraphs={parseWikiText(text)}
      onTarget={(t) => frame.goTarget(t)}
      href={(t) => (targetRoute(t) ? '#' + targetRoute(t) : null)}
      linkClass={(t: Target) => (t.type === 'url' ? 'wk-external' : t.type === 'page' && /^wiki(-|$)/.test(t.value) ? undefined : 'wk-launcher')}
    />
  );
}

// ---- the side column ----

function SideColumn({ groups, titles, slug, onPick }: { groups: WikiGroup[]; titles: Record<string, string>; slug: string; onPick: () => void }) {
  const go = useGo();
  const all = [...new Set(groups.flatMap((g) => g.links.map((l) => l.slug)))];
  const others = all.filter((s) => s !== slug);
  const random = () => {
    if (others.length > 0) go(pageRoute(others[Math.floor(Math.random() * others.length)]));
  };
  const link = (route: string, label: string, current = false) => (
    <li key={route} class={current ? 'current' : undefined}>
      <a
        href={'#' + route}
        aria-current={current ? 'page' : undefined}
        onClick={(e) => {
          e.preventDefault();
          onPick();
          go(route);
        }}
      >
        {label}
      </a>
    </li>
  );
  return (
    <aside class="wk-side" aria-label="Wiki pages">
      <div class="wk-side-art" style={{ backgroundImage: `url("${assetUrl('art/sidebar-art.jpg')}")` }} />
      <a
        class="wk-logo"
        href={'#' + pageRoute(MAIN_SLUG)}
        title="Visit the main page"
        onClick={(e) => {
          e.preventDefault();
          onPick();
          go(pageRoute(MAIN_SLUG));
        }}
      >
        <img src={assetUrl('art/logo.png')} alt="Tarn-Wick" />
        <span>Wiki</span>
      </a>
      <nav class="wk-box" aria-label="Navigation">
        <h3>Navigation</h3>
        <ul>
          {link(pageRoute(MAIN_SLUG), 'Main page', slug === MAIN_SLUG)}
          {all.length >= 2 && (
            <li>
              <a
                href="#"
                onClick={(e) => {
                  e.preventDefault();
                  onPick();
                  random();
                }}
              >
                Random page
              </a>
            </li>
          )}
        </ul>
      </nav>
      {groups.map((g, i) => (
        <nav class="wk-box" key={i} aria-label={g.title}>
          <h3>
            <img src={assetUrl(groupIcon(g.title))} alt="" class="pixel" width={18} height={18} />
            {g.title}
          </h3>
          <ul>{g.links.map((l) => link(pageRoute(l.slug), titles[l.slug] || l.label, l.slug === slug))}</ul>
        </nav>
      ))}
      <nav class="wk-box" aria-label="Tarn-Wick">
        <h3>Tarn-Wick</h3>
        <ul>{link('/home', 'Back to the launcher')}</ul>
      </nav>
    </aside>
  );
}

// ---- the search ----

function SearchBox({ onResults }: { onResults: (q: string) => void }) {
  const frame = useFrame();
  const s = usePageState();
  const actions = frame.use(WikiActions);
  const [query, setQuery] = useState('');
  const [open, setOpen] = useState(false);
  const [selected, setSelected] = useState(-1);
  const root = useRef<HTMLDivElement>(null);
  const input = useRef<HTMLInputElement>(null);
  const index = s.wikiIndex;
  const q = query.trim();
  const hits = index && q ? suggest(index, q) : [];
  const rows = q ? hits.length + 1 : 0;
  useEffect(() => {
    const away = (e: MouseEvent) => {
      if (root.current && !root.current.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', away);
    return () => document.removeEventListener('mousedown', away);
  }, []);
  const leave = () => {
    setQuery('');
    setOpen(false);
    setSelected(-1);
    input.current?.blur();
  };
  const openRow = (i: number) => {
    const h = hits[i];
    const text = q;
    leave();
    if (!h) onResults(text);
    else frame.navigate(h.kind === 'page' ? pageRoute(h.entry.slug) : pageRoute(h.entry.slug) + '/' + h.section.id);
  };
  const marked = (text: string) => markPieces(text, q).map((p, i) => (p.mark ? <mark key={i}>{p.text}</mark> : <span key={i}>{p.text}</span>));
  const shown = open && q !== '';
  const listed = shown && index !== null;
  // The arrows move through the suggestions from the field: keep the chosen one in sight.
  useEffect(() => {
    if (listed && selected >= 0) document.getElementById('wk-option-' + selected)?.scrollIntoView({ block: 'nearest' });
  }, [listed, selected]);
  return (
    <div class="wk-search" ref={root}>
      <input
        ref={input}
        type="search"
        placeholder="Search the Tarn-Wick Wiki"
        aria-label="Search the wiki"
        role="combobox"
        aria-autocomplete="list"
        aria-expanded={shown}
        aria-controls="wk-suggest"
        aria-activedescendant={listed && selected >= 0 ? 'wk-option-' + selected : undefined}
        value={query}
        onFocus={() => void actions.buildIndex()}
        onInput={(e) => {
          setQuery((e.currentTarget as HTMLInputElement).value);
          setOpen(true);
          setSelected(-1);
        }}
        onKeyDown={(e) => {
          void actions.buildIndex();
          if (e.key === 'ArrowDown' && rows > 0) {
            e.preventDefault();
            setOpen(true);
            setSelected((selected + 1) % rows);
          } else if (e.key === 'ArrowUp' && rows > 0) {
            e.preventDefault();
            setSelected(selected <= 0 ? rows - 1 : selected - 1);
          } else if (e.key === 'Enter' && q) {
            e.preventDefault();
            openRow(selected < 0 ? hits.length : selected);
          } else if (e.key === 'Escape') {
            e.preventDefault();
            setOpen(false);
            input.current?.blur();
          }
        }}
      />
      {shown && (
        // A scrolling region must take the focus; the keys stay with the field (see above).
        <ul id="wk-suggest" class="wk-suggest" role="listbox" aria-label="Suggestions" tabIndex={-1}>
          {!index ? (
            <li class="muted">Searching...</li>
          ) : (
            <>
              {hits.map((h, i) => {
                const thumb = h.entry.thumb ? imageUrl(h.entry.thumb, (p) => frame.serverUrl(p)) : null;
                return (
                  <li
                    key={i}
                    id={'wk-option-' + i}
                    role="option"
                    aria-selected={i === selected}
                    class={i === selected ? 'selected' : undefined}
                    data-hit={h.kind}
                    onMouseDown={(e) => {
                      e.preventDefault();
                      openRow(i);
                    }}
                  >
                    {thumb ? <img src={thumb} alt="" class="wk-thumb" /> : <span class="wk-thumb" />}
                    <span class="wk-hit">
                      <b>
                        {marked(h.entry.title)}
                        {h.kind === 'section' && <> § {marked(h.section.heading)}</>}
                      </b>
                      {h.kind === 'section' && h.snippet && <span class="wk-snippet">{marked(h.snippet)}</span>}
                    </span>
                  </li>
                );
              })}
              <li
                id={'wk-option-' + hits.length}
                role="option"
                aria-selected={selected === hits.length}
                class={'wk-full' + (selected === hits.length ? ' selected' : '')}
                onMouseDown={(e) => {
                  e.preventDefault();
                  openRow(hits.length);
                }}
              >
                Search for pages containing <b>{q}</b>
              </li>
            </>
          )}
        </ul>
      )}
    </div>
  );
}

function FullResults({ query }: { query: string }) {
  const s = usePageState();
  const results = s.wikiIndex ? fullResults(s.wikiIndex, query) : null;
  const marked = (text: string) => markPieces(text, query).map((p, i) => (p.mark ? <mark key={i}>{p.text}</mark> : <span key={i}>{p.text}</span>));
  return (
    <article class="wk-article" data-view="results">
      <h1 class="wk-title">Search results</h1>
      <p class="wk-from">From the {WIKI_NAME}</p>
      {!results ? (
        <p>Searching...</p>
      ) : (
        <>
          <p>{resultsCount(results.length, query)}</p>
          <ul class="wk-results">
            {results.map((r) => (
              <li key={r.entry.slug}>
                <WikiLink slug={r.entry.slug}>{r.entry.title}</WikiLink>
                <span class="wk-muted"> · {r.entry.group}</span>
                {r.parts.map((p) => (
                  <div class="wk-part" key={p.section.id}>
                    <WikiLink slug={r.entry.slug} section={p.section.id}>
                      § {p.section.heading}
                    </WikiLink>
                    <div class="wk-snippet">{marked(p.snippet)}</div>
                  </div>
                ))}
              </li>
            ))}
          </ul>
        </>
      )}
    </article>
  );
}

// ---- blocks in the wiki ----

function Figure({ b }: { b: Json }) {
  const frame = useFrame();
  const src = imageUrl(b, (p) => frame.serverUrl(p));
  if (!src) return null;
  const height = readNumber(b.height, 16, 600, 200);
  const alt = readText(b.alt);
  const sprite = !readText(b.src) && isRecord(b.source) && b.source.kind === 'sprite';
  const fit = b.fit === 'contain';
  return (
    <figure class={'wk-figure' + (sprite ? ' sprite' : '')}>
      {sprite ? (
        <SpriteImage src={src} height={height} scale={readNumber(b.scale, 1, 4, 2)} alt={alt} />
      ) : fit ? (
        <img src={src} alt={alt} style={{ height: height + 'px' }} />
      ) : (
        <img src={src} alt={alt} style={{ width: '320px', height: height + 'px', objectFit: 'cover' }} />
      )}
      {alt && <figcaption>{alt}</figcaption>}
    </figure>
  );
}

function ButtonLink({ b }: { b: Json }) {
  const frame = useFrame();
  const t = blockTarget(b.target);
  const label = readText(b.label);
  if (!t) return <span>{label}</span>;
  const r = targetRoute(t);
  return (
    <a
      href={r ? '#' + r : t.value}
      class={t.type === 'url' ? 'wk-external' : t.type === 'page' && /^wiki(-|$)/.test(t.value) ? undefined : 'wk-launcher'}
      title={t.type === 'url' ? t.value : undefined}
      onClick={(e) => {
        e.preventDefault();
        frame.goTarget(t);
      }}
    >
      {label}
    </a>
  );
}

export const WIKI_LEFT_OUT = 'wiki block left out:';

function WikiBlockGuard({ id, block, children }: { id: string; block: Json; children: ComponentChildren }) {
  return (
    <Boundary name={id} input={block} prefix={WIKI_LEFT_OUT}>
      {children}
    </Boundary>
  );
}

const isGreenButton = (b: Json) => b.type === 'button' && b.style !== 'stone';

/** Body blocks: link lists from runs of stone buttons, section headings, wiki texts, figures. */
function WikiBlocks({ blocks, inPanel = false }: { blocks: Json[]; inPanel?: boolean }) {
  const out: ComponentChildren[] = [];
  for (let i = 0; i < blocks.length; i++) {
    const b = blocks[i];
    const key = readText(b.id) || String(i);
    // Each block draws inside its own boundary: a failing one is left out, the rest still draws.
    const add = (el: VNode) => out.push(<WikiBlockGuard key={key} id={key} block={b}>{el}</WikiBlockGuard>);
    if (b.type === 'button' && !isGreenButton(b)) {
      const run: Json[] = [];
      while (i < blocks.length && blocks[i].type === 'button' && !isGreenButton(blocks[i])) run.push(blocks[i++]);
      i--;
      add(
        <ul class="wk-links" key={key}>
          {run.map((x, j) => (
            <li key={j}>
              <ButtonLink b={x} />
            </li>
          ))}
        </ul>,
      );
    } else if (b.type === 'heading') {
      const text = readText(b.text).trim();
      if (text) add(<h2 class="wk-section" id={anchorOf(b.id)} key={key}>{text}</h2>);
    } else if (b.type === 'panel') {
      if (inPanel) continue;
      const title = readText(b.title).trim();
      add(
        <div class="wk-panel" key={key}>
          {title && <h2 class="wk-section" id={anchorOf(b.id)}>{title}</h2>}
          <WikiBlocks blocks={panelBlocks(b)} inPanel />
        </div>,
      );
    } else if (b.type === 'text') {
      add(
        <div key={key} class={b.color === 'muted' ? 'wk-note' : 'wk-text'} style={{ textAlign: b.align === 'center' ? 'center' : undefined }}>
          <WikiText text={b.text} />
        </div>,
      );
    } else if (b.type === 'button') {
      add(
        <p key={key}>
          <ButtonLink b={b} />
        </p>,
      );
    } else if (b.type === 'image') add(<Figure key={key} b={b} />);
    else if (b.type === 'divider') add(<hr key={key} />);
    else if (b.type === 'spacer') add(<div key={key} style={{ height: readNumber(b.height, 4, 200, 16) + 'px' }} />);
    else {
      const Embedded = EMBEDS.block;
      if (Embedded) add(<div class="wk-embed" key={key}><Embedded block={b} /></div>);
    }
  }
  return <>{out}</>;
}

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

function Footer({ page }: { page: ContentPage }) {
  return <footer class="wk-footer">{footerText(page.publishedAt)}</footer>;
}

function AllGroupsBox({ groups, titles }: { groups: WikiGroup[]; titles: Record<string, string> }) {
  if (groups.length === 0) return null;
  return <NavBox title={WIKI_NAME} rows={groups.map((g) => ({ head: g.title, links: g.links.map((l) => ({ slug: l.slug, label: titles[l.slug] || l.label })) }))} />;
}

function ArticleView({ page, groups, titles }: { page: ContentPage; groups: WikiGroup[]; titles: Record<string, string> }) {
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

function MainPage({ page, groups }: { page: ContentPage; groups: WikiGroup[] }) {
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

function Missing({ slug, error }: { slug: string; error: string | null }) {
  return (
    <article class="wk-article" data-view="missing">
      <h1 class="wk-title">{error ? 'Page not loaded' : 'Page not found'}</h1>
      <p class="wk-from">From the {WIKI_NAME}</p>
      <p>{error ?? `The Tarn-Wick Wiki does not have a page called “${slug}” (yet).`}</p>
      <WikiLink slug={MAIN_SLUG}>Back to the main page</WikiLink>
    </article>
  );
}

/** The wiki area's width class: "wide" beside the side column, "mid" behind a button, "narrow". */
function useWidth(ref: { current: HTMLElement | null }): 'wide' | 'mid' | 'narrow' {
  const [w, setW] = useState(0);
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    const measure = () => setW(el.getBoundingClientRect().width);
    measure();
    if (typeof ResizeObserver === 'undefined') {
      window.addEventListener('resize', measure);
      return () => window.removeEventListener('resize', measure);
    }
    const ro = new ResizeObserver(measure);
    ro.observe(el);
    return () => ro.disconnect();
  }, [ref]);
  return w === 0 || w > 1100 ? 'wide' : w > 760 ? 'mid' : 'narrow';
}

export function WikiScreen({ screen }: { screen: Screen }) {
  const frame = useFrame();
  const s = usePageState();
  const slug = 'slug' in screen ? screen.slug : MAIN_SLUG;
  const section = 'section' in screen ? screen.section : null;
  const root = useRef<HTMLDivElement>(null);
  const main = useRef<HTMLDivElement>(null);
  const width = useWidth(root);
  const [sideOpen, setSideOpen] = useState(false);
  const [results, setResults] = useState<{ query: string; route: string } | null>(null);
  useEffect(() => frame.use(WikiActions).open(slug), [frame, slug]);
  const mainSlot = s.pages[MAIN_SLUG] ?? EMPTY_SLOT;
  const slot = s.pages[slug] ?? EMPTY_SLOT;
  const mainPage = mainSlot.page ?? null;
  const groups = useMemo(() => wikiGroups(mainPage), [mainPage]);
  const titles: Record<string, string> = {};
  for (const [k, v] of Object.entries(s.pages)) if (v.page && k !== MAIN_SLUG) titles[k] = splitArticle(v.page).title;
  const showing = results && results.route === s.route ? results.query : null;
  const ready = slot.page !== undefined || !!slot.error;
  // Once the page is drawn: to the route's section when it exists, else to the top.
  useEffect(() => {
    if (!ready) return;
    const target = section ? document.getElementById(section) : null;
    if (target) target.scrollIntoView({ block: 'start' });
    else if (main.current) main.current.scrollTop = 0;
  }, [ready, slug, section, showing]);
  const view = showing !== null ? 'Search results' : slug === MAIN_SLUG ? 'Main Page' : 'Article';
  let body;
  if (showing !== null) body = <FullResults query={showing} />;
  else if (slot.page) body = slug === MAIN_SLUG ? <MainPage page={slot.page} groups={groups} /> : <ArticleView page={slot.page} groups={groups} titles={titles} />;
  else if (slot.page === null || slot.error) body = <Missing slug={slug} error={slot.error} />;
  else body = <p class="wk-loading">Loading...</p>;
  const side = <SideColumn groups={groups} titles={titles} slug={slug} onPick={() => setSideOpen(false)} />;
  return (
    <section class="screen" data-screen="wiki">
      <div class={'wiki wk-' + width} ref={root}>
        {width === 'wide' ? side : sideOpen && (
          <>
            <div class="wk-backdrop" onClick={() => setSideOpen(false)} />
            <div class="wk-side-over">{side}</div>
          </>
        )}
        <div class="wk-main" ref={main}>
          <div class="wk-topbar">
            {width !== 'wide' && (
              <button type="button" class="wk-pages" title="All wiki pages" onClick={() => setSideOpen(true)}>
                Pages
              </button>
            )}
            <span class="wk-tab current">{view}</span>
            {view !== 'Main Page' && width !== 'narrow' && (
              <a
                class="wk-tab"
                href={'#' + pageRoute(MAIN_SLUG)}
                onClick={(e) => {
                  e.preventDefault();
                  setResults(null);
                  frame.navigate(pageRoute(MAIN_SLUG));
                }}
              >
                Main Page
              </a>
            )}
            <span class="wk-space" />
            <SearchBox onResults={(query) => setResults({ query, route: s.route })} />
          </div>
          {body}
        </div>
      </div>
    </section>
  );
}
