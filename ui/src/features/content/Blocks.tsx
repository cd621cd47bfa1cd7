// Content pages drawn: rows of at most three columns sized by their widths, and every block
// type. A block that throws while drawing is left out (and logged) so the rest still draws.
import type { ComponentChildren } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import type { TokenPackList } from '../../api/packsModel';
import type { Product } from '../../api/storeModel';
import { ageText } from '../../components/ages';
import { NewsRows } from '../../components/News';
import { PackCard } from '../../components/PackCard';
import { ProductPictureView } from '../../components/ProductPicture';
import { RichText } from '../../components/RichText';
import { SpriteImage } from '../../components/SpriteImage';
import type { Offer, Trade } from '../../components/TradingPost';
import { useClock } from '../../components/useClock';
import { WorldStatus } from '../../components/WorldStatus';
import { Boundary } from '../../frame/Boundary';
import { useFrame, usePageState } from '../../frame/context';
import { mountModelViewer, TOOLTIP_ZOOMABLE, type ModelViewer } from '../../models/index';
import { countdownText, errorText, formatNumber, shortCoins } from '../../util/format';
import { targetRoute, type Target } from '../../util/routes';
import { EMBEDS } from '../../components/embeds';
import {
  blockProducts,
  blockTarget,
  britishEnd,
  headingLook,
  imageUrl,
  isRecord,
  panelBlocks,
  parseText,
  parseTime,
  readColour,
  readFlag,
  readNumber,
  readText,
  type ContentRow,
  type Json,
} from '../../api/contentModel';
import { encodePart } from '../../util/wellFormed';

export const LEFT_OUT = 'page block left out:';

/** Keeps one block's failure to itself; a new block record draws it again. */
export function BlockGuard({ id, input, children }: { id: string; input?: unknown; children: ComponentChildren }) {
  return (
    <Boundary name={id} input={input} prefix={LEFT_OUT}>
      {children}
    </Boundary>
  );
}

export function useTargets() {
  const frame = useFrame();
  return {
    go: (t: Target) => frame.goTarget(t),
    href: (t: Target) => {
      const r = targetRoute(t);
      return r ? '#' + r : null;
    },
  };
}

export function ContentText({ text }: { text: unknown }) {
  const t = useTargets();
  return <RichText paragraphs={parseText(text)} onTarget={t.go} href={t.href} />;
}

function Heading({ b }: { b: Json }) {
  const look = headingLook(b);
  const Tag = look.size === 'large' ? 'h2' : look.size === 'medium' ? 'h3' : 'h4';
  return (
    <Tag class={`cp-heading cp-${look.size} ${look.color}`} style={{ textAlign: look.align }} data-block="heading">
      {readText(b.text)}
    </Tag>
  );
}

function TextBlock({ b }: { b: Json }) {
  return (
    <div class={'cp-text ' + readColour(b.color, 'white')} style={{ textAlign: b.align === 'center' ? 'center' : undefined }} data-block="text">
      <ContentText text={b.text} />
    </div>
  );
}

function ImageBlock({ b }: { b: Json }) {
  const frame = useFrame();
  const src = imageUrl(b, (p) => frame.serverUrl(p));
  const height = readNumber(b.height, 16, 600, 200);
  const alt = readText(b.alt);
  const target = blockTarget(b.target);
  const sprite = !readText(b.src) && isRecord(b.source) && b.source.kind === 'sprite';
  if (!src) return null;
  const picture = sprite ? (
    <SpriteImage src={src} height={height} scale={readNumber(b.scale, 1, 4, 2)} alt={alt} />
  ) : (
    <img class="cp-image" src={src} alt={alt} style={{ height: height + 'px', objectFit: b.fit === 'contain' ? 'contain' : 'cover' }} />
  );
  if (!target) return <div data-block="image">{picture}</div>;
  return (
    <a
      data-block="image"
      class="cp-image-link"
      href={targetRoute(target) ? '#' + targetRoute(target) : target.value}
      title={alt || undefined}
      onClick={(e) => {
        e.preventDefault();
        frame.goTarget(target);
      }}
    >
      {picture}
    </a>
  );
}

export function ButtonBlock({ b }: { b: Json }) {
  const frame = useFrame();
  const target = blockTarget(b.target);
  const cls = ['btn', b.style === 'stone' ? 'stone' : 'green', b.size === 'large' ? 'large' : '', b.full === true ? 'full' : ''].filter(Boolean).join(' ');
  return (
    <div class="cp-button" data-block="button">
      <button type="button" class={cls} title={target?.type === 'url' ? target.value : undefined} onClick={() => target && frame.goTarget(target)}>
        {readText(b.label)}
      </button>
    </div>
  );
}

function Titled({ title, children, kind }: { title: string; children: ComponentChildren; kind: string }) {
  return (
    <section class="cp-section" data-block={kind}>
      {title && <h3 class="cp-block-title">{title}</h3>}
      {children}
    </section>
  );
}

function ProductTile({ p }: { p: Product }) {
  const frame = useFrame();
  const go = () => frame.navigate('/store/item/' + encodePart(p.id));
  return (
    <article class="card" aria-label={p.title} data-product={p.id}>
      <div class="card-picture" onClick={go}>
        <ProductPictureView product={p} iconsOnly iconBox={{ width: 96, height: 96 }} />
      </div>
      <div class="card-title">{p.title}</div>
      <button type="button" class="btn small stone card-price" onClick={go}>
        {p.priceTokens !== null ? formatNumber(p.priceTokens) + ' tokens' : p.money ?? ''}
      </button>
    </article>
  );
}

function ProductsBlock({ b }: { b: Json }) {
  const frame = useFrame();
  const s = usePageState();
  useEffect(() => {
    if (!frame.state.store) void frame.services.loadStore();
  }, [frame]);
  let body;
  if (!s.store) body = <p class="muted">{s.storeError ?? 'Loading the store...'}</p>;
  else {
    const products = blockProducts(b, s.store.products);
    body =
      products.length === 0 ? (
        <p class="muted">Nothing in the store here right now.</p>
      ) : (
        <div class="cp-grid" style={{ gridTemplateColumns: `repeat(${readNumber(b.columns, 1, 4, 4)}, minmax(0, 1fr))` }}>
          {products.map((p) => (
            <ProductTile key={p.id} p={p} />
          ))}
        </div>
      );
  }
  return (
    <Titled title={readText(b.title)} kind="products">
      {body}
    </Titled>
  );
}

function TokenPacksBlock({ b }: { b: Json }) {
  const frame = useFrame();
  const [loaded, setLoaded] = useState<{ packs: TokenPackList } | { error: string } | null>(null);
  useEffect(() => {
    let live = true;
    frame.api.tokenPacks().then(
      (packs) => live && setLoaded({ packs }),
      (e) => live && setLoaded({ error: errorText(e) }),
    );
    return () => {
      live = false;
    };
  }, [frame]);
  let body;
  if (!loaded) body = <p class="muted">Loading the packs...</p>;
  else if ('error' in loaded) body = <p class="muted">{loaded.error}</p>;
  else
    body = (
      <div class="cp-grid" style={{ gridTemplateColumns: `repeat(${readNumber(b.columns, 1, 3, 3)}, minmax(0, 1fr))` }}>
        {loaded.packs.packs.slice(0, readNumber(b.limit, 1, 6, 3)).map((p, i) => (
          <PackCard key={p.id} pack={p} index={i} picked={false} onPick={() => frame.navigate('/store/tokens')} serverUrl={(u) => frame.serverUrl(u)} />
        ))}
      </div>
    );
  return (
    <Titled title={readText(b.title)} kind="tokenpacks">
      {body}
    </Titled>
  );
}

function NewsBlock({ b, count, homeStyle }: { b: Json; count: number; homeStyle?: boolean }) {
  const frame = useFrame();
  const s = usePageState();
  useEffect(() => {
    if (!frame.state.home) void frame.services.loadHome();
  }, [frame]);
  const title = readText(b.title) || (homeStyle ? frame.text('home.news_title') : '');
  return (
    <Titled title={title} kind={homeStyle ? 'home_news' : 'news'}>
      {s.home ? (
        <NewsRows items={s.home.news.slice(0, count)} current={null} empty={homeStyle ? frame.text('home.news_empty') : 'No news yet.'} onOpen={(r) => frame.navigate(r)} />
      ) : (
        <p class="muted">Loading...</p>
      )}
    </Titled>
  );
}

function CountdownBlock({ b }: { b: Json }) {
  const now = useClock();
  const until = parseTime(b.until);
  let body;
  if (!until) body = <div class="cp-count">—</div>;
  else {
    const left = countdownText(until, now);
    body = left ? (
      <>
        <div class="cp-count yellow">{left}</div>
        <div class="muted">{britishEnd(until)}</div>
      </>
    ) : (
      <div class="cp-count">{readText(b.done) || 'Now!'}</div>
    );
  }
  return (
    <Titled title={readText(b.title)} kind="countdown">
      {body}
    </Titled>
  );
}

function StatusBlock({ b }: { b: Json }) {
  const s = usePageState();
  const online = s.server.state === 'online';
  return (
    <Titled title={readText(b.title)} kind="status">
      {readFlag(b.players, true) ? (
        <WorldStatus />
      ) : (
        <div>
          {'● World 1 '}
          <span class={online ? 'green' : 'orange'}>{online ? 'online' : s.server.state}</span>
        </div>
      )}
    </Titled>
  );
}

const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

function TradingPostBlock({ b }: { b: Json }) {
  const frame = useFrame();
  const recent = b.kind === 'recent';
  const count = readNumber(b.count, 1, 15, 6);
  const [rows, setRows] = useState<{ list: (Offer | Trade)[] } | { error: string } | null>(null);
  useEffect(() => {
    let live = true;
    (recent ? frame.api.tradingPostRecent() : frame.api.tradingPostOffers()).then(
      (list) => live && setRows({ list: list.filter(isRecord) as unknown as (Offer | Trade)[] }),
      (e) => live && setRows({ error: errorText(e) }),
    );
    return () => {
      live = false;
    };
  }, [frame, recent]);
  let body;
  if (!rows) body = <p class="muted">Loading...</p>;
  else if ('error' in rows) body = <p class="muted">{rows.error}</p>;
  else if (rows.list.length === 0) body = <p class="muted">{recent ? 'No trades yet.' : 'No open offers right now.'}</p>;
  else
    body = (
      <table class="tp-table cp-tp">
        <thead>
          <tr>
            <th>Item</th>
            <th>Quantity</th>
            <th>Price each</th>
          </tr>
        </thead>
        <tbody>
          {rows.list.slice(0, count).map((r, i) => {
            const offer = !recent ? (r as Offer) : null;
            const when = recent ? ageText(num((r as Trade).traded_at), Date.now()) : null;
            return (
              <tr key={i} title={when ?? undefined}>
                <td>
                  {offer && <span class={offer.kind === 'buy' ? 'tp-buying' : 'tp-selling'}>{offer.kind === 'buy' ? 'Buying ' : 'Selling '}</span>}
                  {readText(r.item)}
                </td>
                <td>{formatNumber(num(r.quantity))}</td>
                <td class="tp-price" title={formatNumber(num(r.price)) + ' coins'}>
                  {shortCoins(num(r.price))}
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
    );
  return (
    <Titled title={readText(b.title)} kind="tradingpost">
      {body}
      <a
        class="small-link"
        href="#/market"
        onClick={(e) => {
          e.preventDefault();
          frame.navigate('/market');
        }}
      >
        Open the Trading Post
      </a>
    </Titled>
  );
}

function ModelBlock({ b }: { b: Json }) {
  const frame = useFrame();
  const s = usePageState();
  const slot = useRef<HTMLDivElement>(null);
  const [shown, setShown] = useState(false);
  const kind = b.kind === 'npc' ? 'npc' : b.kind === 'character' ? 'character' : 'item';
  const id = typeof b.model_id === 'number' && Number.isFinite(b.model_id) ? readNumber(b.model_id, 0, 65535, 0) : null;
  const height = readNumber(b.height, 80, 500, 220);
  const spin = readFlag(b.spin, true);
  const login = kind === 'character' ? s.profile : null;
  const placeholder = kind === 'character' && !login ? 'Your character, in 3D' : '3D model';
  const label = readText(b.label);
  useEffect(() => {
    setShown(false);
    let live = true;
    let viewer: ModelViewer | null = null;
    const ask: Promise<unknown> =
      kind === 'character' ? (login ? frame.services.characterModel(login) : Promise.resolve(null)) : id === null ? Promise.resolve(null) : frame.api.model(kind, id);
    ask
      .then((model) => {
        if (!live || !model || !slot.current) return;
        viewer = mountModelViewer(
          slot.current,
          model,
          { spin, pitch: 6, fill: 0.9, onContextLost: () => setShown(false), onContextRestored: () => setShown(true) },
          kind === 'character' ? 'character' : 'model',
          { className: 'cp-model-canvas', title: TOOLTIP_ZOOMABLE, label: label || placeholder },
        );
        if (viewer) setShown(true);
      })
      .catch((e) => console.warn('3D model unavailable:', errorText(e)));
    return () => {
      live = false;
      viewer?.dispose();
    };
  }, [frame, kind, id, login, spin, label, placeholder]);
  return (
    <figure class="cp-model" data-block="model">
      <div class="cp-model-box" style={{ height: height + 'px' }}>
        <div ref={slot} style={{ display: 'contents' }} />
        {!shown && <span class="muted">{placeholder}</span>}
      </div>
      {label && <figcaption class="muted">{label}</figcaption>}
    </figure>
  );
}

/** One block by its type; unknown types and blocks that are not records draw nothing. */
export function BlockBody({ b, nested = false }: { b: unknown; nested?: boolean }) {
  if (!isRecord(b)) return null;
  switch (b.type) {
    case 'panel':
      if (nested) return null;
      return (
        <section class="cp-panel frame-box" data-block="panel">
          {readText(b.title) && <h3 class="cp-block-title">{readText(b.title)}</h3>}
          <BlockList blocks={panelBlocks(b)} nested />
        </section>
      );
    case 'heading':
      return <Heading b={b} />;
    case 'text':
      return <TextBlock b={b} />;
    case 'image':
      return <ImageBlock b={b} />;
    case 'button':
      return <ButtonBlock b={b} />;
    case 'products':
      return <ProductsBlock b={b} />;
    case 'tokenpacks':
      return <TokenPacksBlock b={b} />;
    case 'news':
      return <NewsBlock b={b} count={readNumber(b.count, 1, 10, 4)} />;
    case 'countdown':
      return <CountdownBlock b={b} />;
    case 'status':
      return <StatusBlock b={b} />;
    case 'tradingpost':
      return <TradingPostBlock b={b} />;
    case 'model':
      return <ModelBlock b={b} />;
    case 'spacer':
      return <div class="cp-spacer" data-block="spacer" style={{ height: readNumber(b.height, 4, 200, 16) + 'px' }} />;
    case 'divider':
      return <hr class="cp-divider" data-block="divider" />;
    case 'home_event': {
      const E = EMBEDS.homeEvent;
      return E ? <E height={readNumber(b.height, 120, 600, 300)} /> : null;
    }
    case 'home_featured': {
      const E = EMBEDS.homeFeatured;
      return E ? <E title={readText(b.title) || undefined} count={readNumber(b.count, 1, 8, 4)} /> : null;
    }
    case 'home_play': {
      const E = EMBEDS.homePlay;
      return E ? <E /> : null;
    }
    case 'home_character': {
      const E = EMBEDS.homeCharacter;
      return E ? <E /> : null;
    }
    case 'home_news':
      return <NewsBlock b={b} count={readNumber(b.count, 1, 10, 6)} homeStyle />;
    default:
      return null;
  }
}

/** One block behind its guard. */
export function Block({ block, nested }: { block: unknown; nested?: boolean }) {
  const id = isRecord(block) ? readText(block.id) || String(block.id ?? '') : '';
  return (
    <BlockGuard id={id} input={block}>
      <BlockBody b={block} nested={nested} />
    </BlockGuard>
  );
}

function BlockList({ blocks, nested }: { blocks: unknown[]; nested?: boolean }) {
  return (
    <>
      {blocks.map((b, i) => (
        <Block key={(isRecord(b) && readText(b.id)) || i} block={b} nested={nested} />
      ))}
    </>
  );
}

/** The rows: each a line of columns with shares by width and a base of 240 px per width. */
export function ContentRows({ rows }: { rows: ContentRow[] }) {
  return (
    <div class="cp-rows">
      {rows.map((r) => (
        <div class="cp-row" key={r.id} data-row={r.id}>
          {r.columns.map((c, i) => (
            <div class="cp-column" key={i} data-width={c.width} style={{ flex: `${c.width} 1 ${c.width * 240}px` }}>
              <BlockList blocks={c.blocks} />
            </div>
          ))}
        </div>
      ))}
    </div>
  );
}
