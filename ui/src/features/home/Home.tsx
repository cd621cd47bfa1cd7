// The home screen: the header with the world status; on the left the event banner and the
// featured row; on the right the Play panel (handed in by the feature list, since one feature
// does not draw another's views), the character card and the Trading Post activity.
import type { ComponentChildren } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import type { HomeEvent } from '../../api/homeModel';
import { productState, type Product } from '../../api/storeModel';
import { ProductPictureView } from '../../components/ProductPicture';
import { TradeActivity } from '../../components/TradingPost';
import { WorldStatus } from '../../components/WorldStatus';
import { useFrame, usePageState } from '../../frame/context';
import { Boundary } from '../../frame/Boundary';
import { Header } from '../../frame/Header';
import { mountModelViewer, TOOLTIP_ZOOMABLE, type ModelViewer } from '../../models/index';
import { assetUrl } from '../../util/assets';
import { formatNumber, leftText } from '../../util/format';
import type { Profile } from '../../api/accountModel';
import { HomeActions } from './actions';
import { DEFAULT_EVENT, DEFAULT_EVENT_ROUTE, featuredCards, skillLevels } from './model';
import { FeaturedPackCard } from './PackCard';
import './home.css';
import { encodePart } from '../../util/wellFormed';

/** The event banner; content pages give it a height of their own. */
export function EventBanner({ height }: { height?: number }) {
  const frame = useFrame();
  const s = usePageState();
  const own = !s.home?.event;
  const e: HomeEvent = s.home?.event ?? DEFAULT_EVENT;
  const follow = () => (own ? frame.navigate(DEFAULT_EVENT_ROUTE) : frame.goLink(e.link));
  const row = own || e.label || e.subtitle || e.link;
  // The page's own art lies under the event's picture, so a picture that fails leaves it showing.
  const art = assetUrl('art/featured-zombies.png');
  const pictures = e.imageUrl ? [frame.serverUrl(e.imageUrl), art] : [art];
  return (
    <section class="home-event frame-box" aria-label="Event" data-event={own ? 'default' : 'server'}>
      <div
        class="home-event-picture"
        role="img"
        aria-label={e.title || e.label}
        style={{ backgroundImage: pictures.map((u) => `url("${u}")`).join(', '), ...(height ? { height: height + 'px' } : {}) }}
      />
      {row && (
        <div class="home-event-row">
          {e.label && <b class="orange">{e.label}:</b>}
          <span class="home-event-subtitle">{e.subtitle}</span>
          <span class="header-space" />
          {(own || e.link) && (
            <button type="button" class="btn small" onClick={follow}>
              {e.linkLabel || 'Read more'}
            </button>
          )}
        </div>
      )}
    </section>
  );
}

function HomeProductCard({ product: p, tag, now }: { product: Product; tag: string | null; now: number }) {
  const frame = useFrame();
  const state = productState(p, now);
  const go = () => frame.navigate('/store/item/' + encodePart(p.id));
  return (
    <article class="card" aria-label={p.title} data-product={p.id}>
      <div class={'card-picture' + (state ? ' greyed' : '')} onClick={go}>
        <ProductPictureView product={p} iconsOnly iconBox={{ width: 120, height: 120 }} />
      </div>
      {state ? <span class="card-corner card-state">{state}</span> : tag ? <span class="card-corner card-tag">{tag}</span> : null}
      <div class="card-title">{p.title}</div>
      <button type="button" class="btn small stone card-price" onClick={go}>
        {p.priceTokens !== null ? formatNumber(p.priceTokens) + ' tokens' : p.money ?? ''}
      </button>
    </article>
  );
}

/** The featured row; content pages may give their own title and count. */
export function FeaturedRow({ title, count = 4 }: { title?: string; count?: number }) {
  const frame = useFrame();
  const s = usePageState();
  const home = s.home;
  const packs = home?.featuredPacks ?? null;
  const sale = home?.sale ?? null;
  const now = Date.now();
  const left = sale ? leftText(sale.endsAt, now) : '';
  const cards = packs ? [] : featuredCards(home, s.store, count);
  return (
    <section class="featured-row" aria-label="Featured">
      <div class="home-featured-head">
        <h2>{title ?? frame.text('home.featured_title')}</h2>
        {sale && (
          <button type="button" class="chip home-featured-sale" onClick={() => frame.goLink(sale.link || 'launcher://store')}>
            {sale.text + (left ? ' · ' + left : '')}
          </button>
        )}
        <span class="header-space" />
        {packs ? (
          <a class="small-link" href="#/store/tokens" onClick={(e) => (e.preventDefault(), frame.navigate('/store/tokens'))}>
            All token packs
          </a>
        ) : (
          <a class="small-link" href="#/store" onClick={(e) => (e.preventDefault(), frame.navigate('/store'))}>
            {frame.text('home.view_store')}
          </a>
        )}
      </div>
      <div class="home-featured-cards" data-kind={packs ? 'packs' : 'products'} style={{ gridTemplateColumns: `repeat(${Math.min(4, Math.max(1, packs ? packs.packs.length : cards.length))}, 1fr)` }}>
        {packs
          ? packs.packs.slice(0, 3).map((p, i) => <FeaturedPackCard key={p.id} pack={p} index={i} payments={packs.payments} />)
          : cards.map((c) => <HomeProductCard key={c.product.id} product={c.product} tag={c.tag} now={now} />)}
      </div>
    </section>
  );
}

/**
 * The base picture, replaced by the spinning model once it is ready; a failure keeps the picture,
 * and a lost 3D context shows it until the context comes back. Each model gets its own canvas.
 */
function CharacterModel({ profile }: { profile: Profile | null }) {
  const frame = useFrame();
  const slot = useRef<HTMLDivElement>(null);
  const [shown, setShown] = useState(false);
  const login = profile?.login_username ?? null;
  const name = profile?.display_name || login;
  useEffect(() => {
    setShown(false);
    if (!login) return;
    let live = true;
    let viewer: ModelViewer | null = null;
    void frame
      .use(HomeActions)
      .characterModel(login)
      .then((model) => {
        if (!live || !model || !slot.current) return;
        viewer = mountModelViewer(
          slot.current,
          model,
          { spin: true, pitch: 6, fill: 0.95, zoom: 1.1, onContextLost: () => setShown(false), onContextRestored: () => setShown(true) },
          'character',
          { className: 'home-char-canvas shown', title: TOOLTIP_ZOOMABLE, label: (name || 'Your character') + ' in 3D, wearing their gear' },
        );
        if (viewer) setShown(true);
      });
    return () => {
      live = false;
      viewer?.dispose();
    };
  }, [login, frame]);
  return (
    <div class="home-char-slot" data-model={shown ? 'shown' : 'picture'}>
      <div ref={slot} style={{ display: 'contents' }} />
      {!shown && <img class="home-char-base" src={assetUrl('art/char_base.png')} alt={name ? name + ', as created, without items' : 'A basic character'} />}
    </div>
  );
}

export function CharacterCard() {
  const frame = useFrame();
  const s = usePageState();
  const chosen = s.profiles.find((p) => p.login_username === s.profile) ?? null;
  let right;
  if (!chosen) right = <p class="muted">{frame.text('home.no_character')}</p>;
  else {
    const cb = chosen.stats?.combat_level;
    right = (
      <>
        {s.profiles.length > 1 ? (
          <select class="home-char-list" aria-label="Character" value={chosen.login_username} onChange={(e) => frame.services.chooseProfile((e.currentTarget as HTMLSelectElement).value)}>
            {s.profiles.map((p) => (
              <option key={p.login_username} value={p.login_username}>
                {p.display_name || p.login_username}
              </option>
            ))}
          </select>
        ) : (
          <b class="orange">{chosen.display_name || chosen.login_username || 'No character yet'}</b>
        )}
        {typeof cb === 'number' && <div class="yellow">Cb {cb}</div>}
        <div class="home-skills">
          {skillLevels(chosen).map((k) => (
            <span key={k.key} class={'home-skill' + (k.key === 'total' ? ' total' : '')} title={k.name}>
              <img src={assetUrl(k.icon)} alt={k.name} width={20} height={20} />
              {k.key === 'total' ? 'Total level ' : ''}
              {k.level}
            </span>
          ))}
        </div>
      </>
    );
  }
  return (
    <section class="home-char-card frame-box" aria-label="Character">
      <CharacterModel profile={chosen} />
      <div class="home-char-info">{right}</div>
    </section>
  );
}

/** The Trading Post activity; content pages may give their own title and count. */
export function Activity({ title, count = 8 }: { title?: string; count?: number }) {
  const frame = useFrame();
  const s = usePageState();
  useEffect(() => {
    frame.services.showActivity();
    return () => frame.services.hideActivity();
  }, [frame]);
  return (
    <TradeActivity
      title={title ?? 'Trading Post activity'}
      trades={s.activity}
      failed={s.activityFailed}
      count={Math.min(15, Math.max(1, count))}
      now={Date.now()}
      pictureBase={s.itemPictureBase}
      spriteUrl={(id) => frame.serverUrl('/launcher/v2/sprite/' + id + '.png')}
      onOpen={() => frame.navigate('/market')}
    />
  );
}

export const HOME_PIECE_FAILED = 'home piece left out:';

/** One piece of the home screen: left out (and logged) when it fails, drawn again when its input changes. */
function Piece({ name, input, children }: { name: string; input: unknown; children: ComponentChildren }) {
  return (
    <Boundary name={name} input={input} prefix={HOME_PIECE_FAILED}>
      {children}
    </Boundary>
  );
}

export function HomeScreen({ side }: { side?: ComponentChildren }) {
  const s = usePageState();
  return (
    <section class="screen" data-screen="home">
      <Piece name="header" input={[s.tokens, s.bonds, s.myShop, s.account]}>
        <Header>
          <WorldStatus />
        </Header>
      </Piece>
      <div class="home">
        <div class="home-content">
          <Piece name="event" input={s.home}>
            <EventBanner />
          </Piece>
          <Piece name="featured" input={[s.home, s.store]}>
            <FeaturedRow />
          </Piece>
        </div>
        <aside class="home-side">
          <Piece name="play" input={s.route}>
            {side}
          </Piece>
          <Piece name="character" input={[s.profiles, s.profile]}>
            <CharacterCard />
          </Piece>
          <Piece name="activity" input={[s.activity, s.itemPictureBase]}>
            <Activity />
          </Piece>
        </aside>
      </div>
    </section>
  );
}
