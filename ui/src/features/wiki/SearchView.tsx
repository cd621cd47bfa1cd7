// The wiki search: the box with its suggestions, and the full results.
import { useEffect, useRef, useState } from 'preact/hooks';
import { useFrame, usePageState } from '../../frame/context';
import { imageUrl } from '../../api/contentModel';
import { WikiActions } from './actions';
import { fullResults, markPieces, resultsCount, suggest, WIKI_NAME } from './model';
import { pageRoute, useGo, WikiLink } from './parts';

export function SearchBox({ onResults }: { onResults: (q: string) => void }) {
  const frame = useFrame();
  const s = usePageState();
  const actions = frame.use(WikiActions);
  const go = useGo();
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
    else go(h.kind === 'page' ? pageRoute(h.entry.slug) : pageRoute(h.entry.slug) + '/' + h.section.id);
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

export function FullResults({ query }: { query: string }) {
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
