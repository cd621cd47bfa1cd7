// My Shop: the face-down cards, revealed offers with their prices, "Reveal all", the re-roll,
// the expiry line, the bundle view and the reveal show's stage over everything.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import type { ShopCard } from '../../api/shopModel';
import { Chip } from '../../components/Chip';
import { useFrame, usePageState } from '../../frame/context';
import { Header } from '../../frame/Header';
import { useModalKeys } from '../../frame/modal';
import { TokenMark } from '../../components/TokenMark';
import { useClock } from '../../components/useClock';
import { formatNumber } from '../../util/format';
import { productRoute } from '../../api/storeModel';
import { MyShopActions } from './actions';
import { cardTierName, emptyShopText, expiryText, faceDown, goneFromStore, itemCount, itemsText, rerollButton } from './model';
import { RevealStage } from './RevealStage';
import { CardPicture, ItemIcon } from './CardPicture';
import './my-shop.css';

const INTRO = 'Reveal your mystery discounts. See something you like? Buy it before time runs out: these prices are yours alone.';

export function MyShopScreen() {
  const frame = useFrame();
  const s = usePageState();
  const actions = frame.use(MyShopActions);
  const now = useClock();
  const [bundle, setBundle] = useState<number | null>(null);
  useEffect(() => void actions.enter(), [actions]);
  // The end time passing while shown loads the shop and the offer again, once per end time.
  const reloadedFor = useRef<string | null>(null);
  const endsAt = s.myShop?.endsAt ?? null;
  useEffect(() => {
    if (!endsAt || reloadedFor.current === endsAt) return;
    const ends = Date.parse(endsAt);
    if (!Number.isNaN(ends) && ends <= now) {
      reloadedFor.current = endsAt;
      void actions.enter();
    }
  }, [endsAt, now, actions]);
  const shop = s.myShop;
  const stage = s.myShopStage;
  const offer = s.myShopReroll;
  const open = bundle !== null ? (shop?.cards.find((c) => c.slot === bundle && c.revealed) ?? null) : null;
  return (
    <section class="screen my-shop" data-screen="myShop">
      <Header accountMenu={false}>
        <h1 class="page-title">My Shop</h1>
        <button type="button" class="btn stone" onClick={() => frame.navigate('/store')}>
          Back to the store
        </button>
      </Header>
      <div class="my-shop-body">
        {!shop ? (
          <p class="my-shop-note muted">{s.myShopLoaded ? 'My Shop is closed right now. Check back soon.' : 'Loading your offers...'}</p>
        ) : shop.cards.length === 0 ? (
          <p class="my-shop-note muted">{emptyShopText(shop.endsAt, now)}</p>
        ) : (
          <>
            <h2 class="my-shop-title">
              <span class="rule" />
              Your Shop
              <span class="rule" />
            </h2>
            <div class="shop-cards">
              {shop.cards.map((c) => (
                <ShopCardView
                  key={c.slot}
                  card={c}
                  hidden={stage?.slot === c.slot}
                  busy={s.myShopBusy.includes(c.slot)}
                  turning={s.myShopTurning.includes(c.slot)}
                  openBundle={() => setBundle(c.slot)}
                />
              ))}
            </div>
            <div class="my-shop-actions">
              {faceDown(shop.cards).length > 1 && (
                <button type="button" class="btn stone" onClick={() => actions.revealAll()}>
                  Reveal all
                </button>
              )}
              {offer?.enabled && <RerollButton />}
            </div>
            {shop.endsAt && expiryText(shop.endsAt, now) && <p class="my-shop-expiry">{expiryText(shop.endsAt, now)}</p>}
            <p class="my-shop-intro muted">{INTRO}</p>
          </>
        )}
      </div>
      {open && <BundleView card={open} onClose={() => setBundle(null)} />}
      {stage && <RevealStage stage={stage} onClick={() => actions.show.goOn()} />}
    </section>
  );
}

function RerollButton() {
  const frame = useFrame();
  const s = usePageState();
  const b = rerollButton(s.myShopReroll!, s.myShopRerolling, s.myShopStage !== null);
  return (
    <button type="button" class="btn stone reroll" disabled={b.disabled} title={b.title} onClick={() => frame.use(MyShopActions).reroll()}>
      {b.label}
      {b.price !== null && (
        <>
          {' '}
          <TokenMark /> {formatNumber(b.price)}
        </>
      )}
    </button>
  );
}

function ShopCardView({ card, hidden, busy, turning, openBundle }: { card: ShopCard; hidden: boolean; busy: boolean; turning: boolean; openBundle: () => void }) {
  const frame = useFrame();
  const actions = frame.use(MyShopActions);
  const tier = cardTierName(card.tier);
  const cls = 'shop-card tier-' + card.tier + (hidden ? ' on-stage' : '') + (turning ? ' turning' : '');
  if (!card.revealed) {
    return (
      <div class={cls} data-slot={card.slot}>
        <button type="button" class="card-back" aria-label={'Mystery discount ' + (card.slot + 1) + ': reveal'} disabled={busy} onClick={() => actions.reveal(card.slot)}>
          <span class="card-frame">
            <span class="gem gem-top" />
            <span class="card-q">?</span>
            <span class="gem gem-bottom" />
          </span>
          <span class="card-hint">{busy ? '...' : 'Reveal'}</span>
        </button>
      </div>
    );
  }
  const bundle = card.items.length > 0;
  const goTitle = () => (bundle ? openBundle() : card.product ? frame.navigate(productRoute(card.product, null)) : undefined);
  return (
    <div class={cls} data-slot={card.slot}>
      <div class="card-face">
        <div class="card-picture">
          <CardPicture card={card} onBundle={openBundle} />
          <Chip tone="red" class="card-chip">
            -{card.percentOff}%
          </Chip>
        </div>
        {bundle || card.product ? (
          <button type="button" class="link card-title" onClick={goTitle}>
            {card.title}
          </button>
        ) : (
          <span class="card-title">{card.title}</span>
        )}
        <span class={'card-tier tier-text-' + card.tier} title={bundle ? itemsText(card.items) : undefined}>
          {tier}
          {bundle && ' · ' + itemCount(card.items.length)}
        </span>
        <span class="card-prices">
          <s class="muted">{formatNumber(card.listTokens)}</s> <TokenMark /> <b>{formatNumber(card.priceTokens)}</b>
        </span>
        {card.product?.minRank && <span class="small muted">Needs {card.product.minRank} rank</span>}
        <span class="card-bottom">
          {card.bought ? (
            <span class="green-text">Bought</span>
          ) : goneFromStore(card) ? (
            <span class="muted">No longer in the store</span>
          ) : (
            <button type="button" class="btn green small" onClick={() => actions.buy(card)}>
              Buy
            </button>
          )}
        </span>
      </div>
    </div>
  );
}

/** The bundle's items, as a modal closed by Escape, the backdrop or "Close"; the keyboard stays inside. */
function BundleView({ card, onClose }: { card: ShopCard; onClose: () => void }) {
  const frame = useFrame();
  const box = useRef<HTMLDivElement>(null);
  const closer = useRef<HTMLButtonElement>(null);
  useModalKeys(box, true, onClose);
  useLayoutEffect(() => closer.current?.focus(), []);
  return (
    <div class="backdrop" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div ref={box} class="dialog bundle-view frame-box" role="dialog" aria-modal="true" aria-label={card.title}>
        <div class="bundle-head">
          <CardPicture card={{ ...card, cosmetic: null, pictureUrl: null }} />
          <div>
            <h2>{card.title}</h2>
            <span class={'tier-text-' + card.tier}>
              {cardTierName(card.tier)} · {itemCount(card.items.length)}
            </span>
          </div>
        </div>
        <ul class="bundle-items">
          {card.items.map((i, n) => (
            <li key={n}>
              <ItemIcon obj={i.obj} iconUrl={i.iconUrl} name={i.name} />
              <span>
                {i.name}
                {i.noted && ' (noted)'}
                {i.cosmetic && ' · cosmetic'}
              </span>
              <span class="yellow">{formatNumber(i.count)}</span>
            </li>
          ))}
        </ul>
        <div class="bundle-foot">
          <s class="muted">{formatNumber(card.listTokens)}</s> <TokenMark /> <b>{formatNumber(card.priceTokens)}</b>
          <Chip tone="red">-{card.percentOff}%</Chip>
          <span class="header-space" />
          {card.bought ? (
            <span class="green-text">Bought</span>
          ) : (
            <button type="button" class="btn green small" onClick={() => frame.use(MyShopActions).buy(card)}>
              Buy
            </button>
          )}
          <button ref={closer} type="button" class="btn stone small" onClick={onClose}>
            Close
          </button>
        </div>
      </div>
    </div>
  );
}
