// The store: search and the buy-tokens button in the header; categories, the note and the
// donator ranks on the left; the picked product's detail and the grid of cards on the right.
import { useEffect, useState } from 'preact/hooks';
import type { Product, StoreRecord } from '../../api/storeModel';
import { Chip } from '../../components/Chip';
import { DonatorRanksPanel } from '../../components/DonatorRanks';
import { ProductPictureView } from '../../components/ProductPicture';
import { QuantityPicker } from '../../components/QuantityPicker';
import { useClock } from '../../components/useClock';
import { ONE, validQuantity, type QuantityState } from '../../components/quantity';
import { useFrame, usePageState } from '../../frame/context';
import { Header } from '../../frame/Header';
import { assetUrl } from '../../util/assets';
import { countdownText, formatNumber, leftText } from '../../util/format';
import type { Screen } from '../../util/routes';
import { StoreActions } from './actions';
import {
  buyButtonLabel,
  categoryRoute,
  emptyText,
  listedProducts,
  pickedProduct,
  plainDescription,
  productRoute,
  productState,
  type ProductState,
} from './model';
import './store.css';

const OLDER_NOTE = 'Payments open a secure checkout (Stripe). Items arrive in game at once, or in your claim box when you next log in.';
const CARD_ICON = { width: 150, height: 150 };
const DETAIL_ICON = { width: 240, height: 210 };

const ticks = (p: Product) => p.limited && p.endsAt !== null;

export function StoreScreen({ screen }: { screen: Screen }) {
  const frame = useFrame();
  const s = usePageState();
  const [search, setSearch] = useState('');
  const route = screen.screen === 'store' ? screen : { category: null, item: null };
  // Entering the store loads it afresh (stock and prices move); what was loaded shows meanwhile.
  useEffect(() => void frame.use(StoreActions).loadStore(), [frame]);
  const store = s.store;
  const isOlder = store?.source === 'v1';
  const chosen = s.profiles.find((c) => c.login_username === s.profile) ?? null;
  return (
    <section class="screen store" data-screen="store">
      <Header>
        <h1 class="page-title">Store</h1>
        <label class="store-search">
          <span>Search:</span>
          <input class="field" type="search" placeholder="item name" value={search} onInput={(e) => setSearch((e.target as HTMLInputElement).value)} />
        </label>
        <button type="button" class="btn stone" onClick={() => frame.navigate('/store/tokens')}>
          {frame.text('store.buy_tokens')}
        </button>
      </Header>
      <div class="store-body">
        <nav class="store-cats" aria-label="Categories">
          <CategoryButton label="Featured" on={!search.trim() && route.category === null} go={() => (setSearch(''), frame.navigate(categoryRoute(null)))} />
          {store?.categories.map((c) => (
            <CategoryButton key={c.id} label={c.name} on={!search.trim() && route.category === c.id} go={() => (setSearch(''), frame.navigate(categoryRoute(c.id)))} />
          ))}
        </nav>
        <div class="store-extra">
          <p class="store-note muted">{isOlder ? OLDER_NOTE : frame.text('store.note')}</p>
          {store && (
            <DonatorRanksPanel
              ranks={store.donatorRanks}
              benefits={store.donatorBenefits}
              character={chosen ? { name: chosen.display_name, donatedCents: chosen.donated_cents ?? 0 } : null}
              signedIn={s.session.signedIn}
            />
          )}
        </div>
        <div class="store-main">
          {store ? (
            <Products store={store} category={route.category} item={route.item} search={search} />
          ) : s.storeError ? (
            <p class="error store-message">{s.storeError}</p>
          ) : (
            <p class="muted store-message">Loading the store...</p>
          )}
        </div>
      </div>
    </section>
  );
}

function CategoryButton({ label, on, go }: { label: string; on: boolean; go: () => void }) {
  return (
    <button type="button" class={'btn stone store-cat' + (on ? ' on' : '')} aria-pressed={on} onClick={go}>
      {label}
    </button>
  );
}

function Products({ store, category, item, search }: { store: StoreRecord; category: string | null; item: string | null; search: string }) {
  const frame = useFrame();
  const listed = listedProducts(store, category, search);
  const picked = pickedProduct(store, listed, item);
  const now = useClock(listed.some(ticks) || (picked !== null && ticks(picked)));
  return (
    <>
      {picked && <Detail key={picked.id} product={picked} store={store} now={now} />}
      {listed.length === 0 ? (
        <p class="muted store-message">{emptyText(frame.text('store.empty'), search)}</p>
      ) : (
        <div class="store-grid">
          {listed.map((p) => (
            <Card key={p.id} product={p} now={now} picked={p === picked} go={() => frame.navigate(productRoute(p, category))} />
          ))}
        </div>
      )}
    </>
  );
}

function TokenPrice({ amount }: { amount: number }) {
  return (
    <>
      <img class="token-pic" src={assetUrl('tokens/token.png')} alt="" />
      {formatNumber(amount)}
    </>
  );
}

function priceOf(p: Product) {
  return p.priceTokens !== null ? <TokenPrice amount={p.priceTokens} /> : <>{p.money ?? ''}</>;
}

/** Top left: the state in red, else the tag in orange; top right: "Limited", stock and the end. */
function Overlay({ p, state, now }: { p: Product; state: ProductState; now: number }) {
  const countdown = p.limited ? countdownText(p.endsAt, now) : '';
  return (
    <>
      {state ? <span class="card-corner card-state">{state}</span> : !p.limited && p.tag ? <span class="card-corner card-tag">{p.tag}</span> : null}
      {p.percentOff > 0 && <Chip tone="red" class="card-percent">-{p.percentOff}%</Chip>}
      {p.limited && (
        <span class={'card-limits' + (p.percentOff > 0 ? ' below-percent' : '')}>
          <Chip tone="orange">Limited</Chip>
          {p.stockLeft !== null && <Chip tone="dark">{p.stockLeft} left</Chip>}
          {countdown && <Chip tone="gold">Ends in {countdown}</Chip>}
        </span>
      )}
    </>
  );
}

function Card({ product: p, now, picked, go }: { product: Product; now: number; picked: boolean; go: () => void }) {
  const state = productState(p, now);
  return (
    <article class={'card' + (picked ? ' picked' : '')} aria-label={p.title} data-product={p.id}>
      <div class={'card-picture' + (state ? ' greyed' : '')} onClick={go}>
        <ProductPictureView product={p} iconsOnly iconBox={CARD_ICON} />
      </div>
      <Overlay p={p} state={state} now={now} />
      <div class="card-title">{p.title}</div>
      {p.ribbon && <div class="card-ribbon muted small">{p.ribbon}</div>}
      <button type="button" class="btn small stone card-price" onClick={go}>
        {priceOf(p)}
      </button>
    </article>
  );
}

function Detail({ product: p, store, now }: { product: Product; store: StoreRecord; now: number }) {
  const frame = useFrame();
  const s = usePageState();
  const [q, setQ] = useState<QuantityState>(ONE);
  const state = productState(p, now);
  const categoryName = store.categories.find((c) => c.id === p.category)?.name ?? p.category;
  const mark = p.ribbon || p.tag || (p.featured ? 'Featured' : categoryName);
  const picker = !p.legacy && !state && p.priceTokens !== null && p.maxQuantity > 1;
  const quantityOk = !picker || validQuantity(q.quantity, p.maxQuantity);
  const enabled = p.legacy ? store.payments || store.testPurchases : !state && quantityOk;
  const countdown = countdownText(p.endsAt, now);
  const saleLeft = leftText(p.saleEndsAt, now);
  return (
    <article class="detail frame-box" aria-label="Product">
      <div class={'detail-picture' + (state ? ' greyed' : '')}>
        <ProductPictureView product={p} iconBox={DETAIL_ICON} />
      </div>
      <div class="detail-body">
        <div class="detail-mark">
          {p.limited && <Chip tone="orange">Limited offer</Chip>}
          <span class="yellow">{mark}</span>
        </div>
        <h2 class="detail-title">{p.title}</h2>
        <p class="detail-description selectable">{plainDescription(p.description)}</p>
        {p.legacy && p.minRank && <p class="orange">Needs {p.minRank} rank or higher.</p>}
        {p.limitPerAccount === 1 && <p class="muted">One per account.</p>}
        {state && <p class="error">{state === 'Sold out' ? 'Sold out: all gone.' : 'This offer has ended.'}</p>}
        {p.limited ? (
          <>
            {p.stockLeft !== null && <p class="orange">{p.stockLeft} left</p>}
            {countdown && <p class="yellow">Ends in {countdown}</p>}
          </>
        ) : (
          p.stockLeft !== null && p.stockLeft > 0 && <p class="orange">Only {p.stockLeft} left!</p>
        )}
        {p.limited && !state && p.limitPerAccount !== null && p.limitPerAccount > 1 && <p class="muted">At most {p.limitPerAccount} per account.</p>}
        {picker && <QuantityPicker max={p.maxQuantity} price={p.priceTokens!} balance={s.tokens} value={q} onChange={setQ} />}
        <div class="detail-buy">
          <span class="detail-price">{priceOf(p)}</span>
          {p.wasTokens !== null && (
            <s class="struck">
              <TokenPrice amount={p.wasTokens} />
            </s>
          )}
          {p.wasMoney && <s class="struck">{p.wasMoney}</s>}
          {p.percentOff > 0 && <Chip tone="red">-{p.percentOff}%</Chip>}
          {saleLeft && <span class="orange">{saleLeft}</span>}
          <span class="header-space" />
          <button type="button" class="btn green buy-btn" disabled={!enabled} onClick={() => frame.use(StoreActions).buy(p, picker ? q.quantity : 1)}>
            {buyButtonLabel(p, state, store)}
          </button>
        </div>
      </div>
    </article>
  );
}
