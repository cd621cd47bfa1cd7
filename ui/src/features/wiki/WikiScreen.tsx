// The wiki: content pages in an encyclopedia frame of its own light palette: the side column of
// groups, the top bar with the search, and the main page, an article or the full search results.
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { useFrame, usePageState } from '../../frame/context';
import type { Screen } from '../../util/routes';
import { EMPTY_SLOT } from '../../api/contentModel';
import { WikiActions } from './actions';
import { MAIN_SLUG, splitArticle, wikiGroups } from './model';
import { pageRoute, WikiMoves } from './parts';
import { SideColumn } from './SideColumn';
import { FullResults, SearchBox } from './SearchView';
import { ArticleView, Missing } from './ArticleView';
import { MainPage } from './MainPageView';
import './wiki.css';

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
  // Counts the moves, so that a move to the route already shown empties the search box too.
  const [moves, setMoves] = useState(0);
  const go = (route: string) => {
    setResults(null);
    setMoves((n) => n + 1);
    frame.navigate(route);
  };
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
    <WikiMoves.Provider value={go}>
      <section class="screen" data-screen="wiki">
        <div class={'wk wk-' + width} ref={root}>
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
                    go(pageRoute(MAIN_SLUG));
                  }}
                >
                  Main Page
                </a>
              )}
              <span class="wk-space" />
              {/* A fresh box for every route and every move: every navigation empties it. */}
              <SearchBox key={s.route + '#' + moves} onResults={(query) => setResults({ query, route: s.route })} />
            </div>
            {body}
          </div>
        </div>
      </section>
    </WikiMoves.Provider>
  );
}
