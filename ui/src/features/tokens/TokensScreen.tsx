// "/store/tokens": the packs as cards on the left, the picked pack's order on the right with the
// donator-rank hint, the discount code and the checkout.
import { useEffect, useState } from 'preact/hooks';
import type { TokenPack, TokenPackList } from '../../api/packsModel';
import { RankSprite } from '../../components/DonatorRanks';
import { rankColour } from '../../components/donatorRanks';
import { PackCard, PackPicture } from '../../components/PackCard';
import { PaymentBadges } from '../../components/PaymentBadges';
import { isGameAccount } from '../../frame/accountKind';
import { useFrame, usePageState } from '../../frame/context';
import { Header } from '../../frame/Header';
import { errorText, formatNumber, leftText } from '../../util/format';
import { TokensActions } from './actions';
import { CouponCheck, NO_CODE, type CouponView } from './coupon';
import { packOrder, preselectedPack, quoteEffect, rankHint, type CouponQuote } from './model';
import { moneyText } from '../../api/packsModel';
import './tokens.css';

type Loaded = { packs: TokenPackList } | { error: string } | null;

export function TokensScreen() {
  const frame = useFrame();
  const s = usePageState();
  const [loaded, setLoaded] = useState<Loaded>(null);
  const [pickedId, setPickedId] = useState<string | null>(null);
  useEffect(() => {
    let gone = false;
    void frame.services.loadWallet();
    if (!frame.state.store) void frame.services.loadStore();
    frame.api.tokenPacks().then(
      (packs) => {
        if (gone) return;
        setLoaded({ packs });
        setPickedId(preselectedPack(packs.packs)?.id ?? null);
      },
      (e) => !gone && setLoaded({ error: errorText(e) }),
    );
    return () => void (gone = true);
  }, [frame]);
  const list = loaded && 'packs' in loaded ? loaded.packs : null;
  const picked = list?.packs.find((p) => p.id === pickedId) ?? null;
  const sale = s.home?.sale ?? null;
  const saleLeft = sale ? leftText(sale.endsAt) : '';
  return (
    <section class="screen tokens" data-screen="tokens">
      <Header balanceLabel="Your balance" accountMenu={false}>
        <button type="button" class="btn stone" onClick={() => frame.navigate('/store')}>
          {'< Store'}
        </button>
        <h1 class="page-title">Buy tokens</h1>
        {sale && sale.text && (
          <button type="button" class="tokens-sale-chip" onClick={() => frame.goLink(sale.link)}>
            {sale.text}
            {saleLeft && ' · ' + saleLeft}
          </button>
        )}
      </Header>
      <div class="tokens-body">
        <section class="tokens-packs" aria-label="Choose a pack">
          <h2>Choose a pack</h2>
          {loaded && 'error' in loaded ? (
            <p class="error">{loaded.error}</p>
          ) : !list ? (
            <p class="muted">Loading the packs...</p>
          ) : list.packs.length === 0 ? (
            <p class="muted">No token packs on sale right now.</p>
          ) : (
            <div class="tokens-pack-grid">
              {list.packs.map((p, i) => (
                <PackCard key={p.id} pack={p} index={i} picked={p === picked} onPick={() => setPickedId(p.id)} serverUrl={(u) => frame.serverUrl(u)} />
              ))}
            </div>
          )}
        </section>
        <section class="tokens-order frame-box" aria-label="Your order">
          <h2>Your order</h2>
          {picked && list ? <Order pack={picked} index={list.packs.indexOf(picked)} list={list} /> : <p class="muted">Pick a pack.</p>}
        </section>
      </div>
    </section>
  );
}

function Order({ pack: p, index, list }: { pack: TokenPack; index: number; list: TokenPackList }) {
  const frame = useFrame();
  const s = usePageState();
  const [rankFor, setRankFor] = useState<string | null>(s.profile);
  const code = useCoupon(p);
  const quote = code.quote;
  const character = s.profiles.find((c) => c.login_username === rankFor) ?? s.profiles.find((c) => c.login_username === s.profile) ?? null;
  const accountName = s.account?.username || character?.display_name || '';
  const o = packOrder(p, quote);
  const ranks = s.store?.donatorRanks ?? [];
  const hint = character ? rankHint(ranks, character.display_name, character.donated_cents ?? 0, o.priceCents) : null;
  const open = list.payments || list.testPurchases;
  const button = list.payments ? 'Checkout' : list.testPurchases ? 'Give (test)' : 'Soon';
  return (
    <div class="order">
      <div class="order-pack">
        <PackPicture pack={p} index={index} serverUrl={(u) => frame.serverUrl(u)} />
        <div>
          <div class="order-tokens">{formatNumber(p.tokens)} tokens</div>
          <div class={p.bonus > 0 ? 'green-text' : 'muted'}>{p.bonus > 0 ? '+' + formatNumber(p.bonus) + ' bonus tokens' : 'No bonus'}</div>
        </div>
      </div>
      <Line label="You get">{formatNumber(p.total)} tokens</Line>
      <Line label="For">
        {accountName} · {isGameAccount(s) ? 'Tarn-Wick account' : 'Discord'}
      </Line>
      {character && (
        <Line label="Donator rank for">
          {s.profiles.length > 1 ? (
            <select class="field" aria-label="Donator rank for" value={character.login_username} onChange={(e) => setRankFor((e.target as HTMLSelectElement).value)}>
              {s.profiles.map((c) => (
                <option key={c.login_username} value={c.login_username}>
                  {c.display_name}
                </option>
              ))}
            </select>
          ) : (
            character.display_name
          )}
        </Line>
      )}
      {p.wasPrice && p.wasCents !== null && (
        <>
          <Line label="Price">
            <s class="struck">{p.wasPrice}</s>
          </Line>
          <Line label="Sale">
            <span class="green-text">-{moneyText(p.wasCents - p.priceCents, list.currency)}</span>
          </Line>
        </>
      )}
      {!p.legacy && open && <CodeRow code={code} />}
      {quote && (
        <Line label={'Code ' + quote.code}>
          <span class="green-text">{quoteEffect(quote)}</span>
        </Line>
      )}
      <Line label="Total">
        {quote && quote.price_cents !== quote.list_price_cents && <s class="struck">{quote.list_price}</s>} <span class="order-total">{o.price}</span>
      </Line>
      {hint && (
        <p class={'rank-hint' + (hint.kind === 'more' ? ' muted' : '')}>
          {hint.kind === 'reaches' ? (
            <>
              {'This pack takes ' + character!.display_name + ' to '}
              <RankSprite rank={hint.rank} />
              <span style={{ color: rankColour(hint.rank) }}>{hint.rank.name}</span>.
            </>
          ) : (
            hint.text
          )}
        </p>
      )}
      {quote && quote.kind === 'bonus_tokens' && <Line label="You get">{formatNumber(quote.tokens)} tokens</Line>}
      <button type="button" class="btn green wide checkout-btn" disabled={!open} onClick={() => frame.use(TokensActions).checkoutPack(p, quote, character, list.payments)}>
        {button}
      </button>
      <PaymentBadges note={frame.text('tokens.checkout_note')} />
    </div>
  );
}

function Line({ label, children }: { label: string; children: preact.ComponentChildren }) {
  return (
    <div class="order-line">
      <span class="order-label orange">{label}</span>
      <span class="order-value">{children}</span>
    </div>
  );
}

interface Coupon extends CouponView {
  setOpen(v: boolean): void;
  setText(v: string): void;
  apply(): void;
  remove(): void;
}

/** The discount code of the picked pack (./coupon.ts), drawn again on each change. */
function useCoupon(p: TokenPack): Coupon {
  const frame = useFrame();
  const [view, setView] = useState<CouponView>(NO_CODE);
  const [c] = useState(() => new CouponCheck(p.id, (code, pack) => frame.api.checkCoupon(code, Number(pack)) as Promise<CouponQuote>, setView));
  useEffect(() => () => c.stop(), [c]);
  c.pick(p.id);
  return {
    ...view,
    setOpen: (v) => c.setOpen(v),
    setText: (v) => c.setText(v),
    apply: () => c.apply(),
    remove: () => c.remove(),
  };
}

function CodeRow({ code: c }: { code: Coupon }) {
  const shown = c.quote?.code ?? c.rechecking;
  if (!c.open && shown === null)
    return (
      <button type="button" class="link code-open" onClick={() => c.setOpen(true)}>
        Have a code?
      </button>
    );
  return (
    <div class="code-row">
      <div class="code-fields">
        <input
          class="field"
          placeholder="Code"
          maxLength={32}
          aria-label="Code"
          value={shown ?? c.text}
          disabled={shown !== null}
          onInput={(e) => c.setText((e.target as HTMLInputElement).value)}
          onKeyDown={(e) => e.key === 'Enter' && c.apply()}
        />
        {shown !== null ? (
          <button type="button" class="btn small stone" onClick={c.remove}>
            Remove
          </button>
        ) : (
          <button type="button" class="btn small green" disabled={!c.text.trim() || c.checking} onClick={c.apply}>
            {c.checking ? '...' : 'Apply'}
          </button>
        )}
      </div>
      {c.error && <p class="error code-error">{c.error}</p>}
    </div>
  );
}

