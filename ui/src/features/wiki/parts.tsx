// Pieces every wiki view draws with: links to wiki pages, wiki texts, body blocks and figures,
// and the footer.
import { createContext, type ComponentChildren, type VNode } from 'preact';
import { useContext } from 'preact/hooks';
import { RichText } from '../../components/RichText';
import { SpriteImage } from '../../components/SpriteImage';
import { Boundary } from '../../frame/Boundary';
import { useFrame } from '../../frame/context';
import { targetRoute, type Target } from '../../util/routes';
import { EMBEDS } from '../../components/embeds';
import { blockTarget, imageUrl, isRecord, panelBlocks, parseWikiText, readNumber, readText, type ContentPage, type Json } from '../../api/contentModel';
import { anchorOf, footerText } from './model';

export const pageRoute = (slug: string) => '/page/' + slug;

/** How the wiki's views move, given by the wiki screen: every move ends the full results and
 *  empties the search box, also a move to the route already shown (the route does not change). */
export const WikiMoves = createContext<((route: string) => void) | null>(null);

export function useGo(): (route: string) => void {
  const frame = useFrame();
  return useContext(WikiMoves) ?? ((route) => frame.navigate(route));
}

/** A link's target: routes move as `useGo`, other targets (outside addresses) go to the frame. */
export function useGoTarget(): (t: Target) => void {
  const frame = useFrame();
  const go = useGo();
  return (t) => {
    const route = targetRoute(t);
    if (route) go(route);
    else frame.goTarget(t);
  };
}

export function WikiLink({ slug, section, children, class: cls }: { slug: string; section?: string; children: ComponentChildren; class?: string }) {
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

export function WikiText({ text }: { text: unknown }) {
  const goTarget = useGoTarget();
  return (
    <RichText
      paragraphs={parseWikiText(text)}
      onTarget={goTarget}
      href={(t) => (targetRoute(t) ? '#' + targetRoute(t) : null)}
      linkClass={(t: Target) => (t.type === 'url' ? 'wk-external' : t.type === 'page' && /^wiki(-|$)/.test(t.value) ? undefined : 'wk-launcher')}
    />
  );
}


// ---- blocks in the wiki ----

export function Figure({ b }: { b: Json }) {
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

export function ButtonLink({ b }: { b: Json }) {
  const goTarget = useGoTarget();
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
        goTarget(t);
      }}
    >
      {label}
    </a>
  );
}

const isGreenButton = (b: Json) => b.type === 'button' && b.style !== 'stone';

export const WIKI_LEFT_OUT = 'wiki block left out:';

/** A wiki block, infobox or main-page card inside its own boundary: a failing one is left out. */
export function WikiBlockGuard({ id, block, children }: { id: string; block: Json; children: ComponentChildren }) {
  return (
    <Boundary name={id} input={block} prefix={WIKI_LEFT_OUT}>
      {children}
    </Boundary>
  );
}

/** Body blocks: link lists from runs of stone buttons, section headings, wiki texts, figures. */
export function WikiBlocks({ blocks, inPanel = false }: { blocks: Json[]; inPanel?: boolean }) {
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

export function Footer({ page }: { page: ContentPage }) {
  return <footer class="wk-footer">{footerText(page.publishedAt)}</footer>;
}
