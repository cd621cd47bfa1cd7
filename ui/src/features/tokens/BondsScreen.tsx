// "/store/bonds": the $1 bond with its quantity picker on the left, the order and how bonds work
// on the right.
import { useEffect, useState } from 'preact/hooks';
import { moneyText, type BondsOffer } from '../../api/packsModel';
import { PaymentBadges } from '../../components/PaymentBadges';
import { QuantityPicker } from '../../components/QuantityPicker';
import { ONE, validQuantity, type QuantityState } from '../../components/quantity';
import { useFrame, usePageState } from '../../frame/context';
import { Header } from '../../frame/Header';
import { TokensActions } from './actions';
import { bondWord } from './model';

export function BondsScreen() {
  const frame = useFrame();
  const s = usePageState();
  const [ended, setEnded] = useState(false);
  const [q, setQ] = useState<QuantityState>(ONE);
  useEffect(() => {
    let gone = false;
    frame
      .use(TokensActions)
      .loadBondsNow()
      .catch((e) => console.error('bonds load failed', e))
      .finally(() => !gone && setEnded(true));
    return () => void (gone = true);
  }, [frame]);
  const offer = s.bonds;
  return (
    <section class="screen bonds" data-screen="bonds">
      <Header accountMenu={false}>
        <button type="button" class="btn stone" onClick={() => frame.navigate('/store')}>
          {'< Store'}
        </button>
        <h1 class="page-title">Buy bonds</h1>
      </Header>
      <div class="tokens-body">
        <section class="bond-offer frame-box" aria-label="$1 Bond">
          <h2>$1 Bond</h2>
          {offer ? <Offer offer={offer} q={q} setQ={setQ} /> : <p class="muted">{ended ? "Bonds can't be bought here yet." : 'Loading...'}</p>}
        </section>
        {offer && <BondsOrder offer={offer} q={q} />}
      </div>
    </section>
  );
}

const sumOf = (offer: BondsOffer, quantity: number) => moneyText(offer.priceCents * quantity, offer.currency);

function BondIcon({ offer }: { offer: BondsOffer }) {
  const frame = useFrame();
  const [failed, setFailed] = useState(false);
  if (!offer.iconUrl || failed) return <span class="bond-icon-text">$1</span>;
  return <img class="bond-icon pixel" src={frame.serverUrl(offer.iconUrl)} alt="" onError={() => setFailed(true)} />;
}

function Offer({ offer, q, setQ }: { offer: BondsOffer; q: QuantityState; setQ: (s: QuantityState) => void }) {
  return (
    <div class="bond-body">
      <BondIcon offer={offer} />
      <p class="yellow">{offer.price} a bond</p>
      <p>A tradeable item: sell it to other players, or redeem it in game for {offer.tokensPerBond} tokens.</p>
      <QuantityPicker
        max={offer.maxQuantity}
        price={offer.priceCents}
        balance={null}
        value={q}
        onChange={setQ}
        choices={offer.presets}
        sumText={(n) => n + ' × ' + offer.price + ' = ' + sumOf(offer, n)}
      />
    </div>
  );
}

function BondsOrder({ offer, q }: { offer: BondsOffer; q: QuantityState }) {
  const frame = useFrame();
  const valid = validQuantity(q.quantity, offer.maxQuantity);
  const n = valid ? (q.quantity as number) : 0;
  const per = offer.tokensPerBond || 100;
  return (
    <div class="bond-side">
      <section class="tokens-order frame-box" aria-label="Your order">
        <h2>Your order</h2>
        <div class="order-line">
          <span class="order-label orange">You get</span>
          <span class="order-value">{valid ? n + ' ' + bondWord(n) : '—'}</span>
        </div>
        <div class="order-line">
          <span class="order-label orange">Total</span>
          <span class="order-value order-total">{valid ? sumOf(offer, n) : '—'}</span>
        </div>
        <p class="muted small">No donator rank for buying bonds. It counts when a bond is redeemed in game: $1 a bond, for whoever redeems it.</p>
        <button
          type="button"
          class="btn green wide checkout-btn"
          disabled={!valid}
          onClick={() => frame.use(TokensActions).checkoutBonds(n, sumOf(offer, n), offer.payments)}
        >
          {offer.payments ? 'Checkout' : 'Give (test)'}
        </button>
        <PaymentBadges note={frame.text('tokens.checkout_note')} />
      </section>
      <section class="frame-box bonds-how" aria-label="How bonds work">
        <h2>How bonds work</h2>
        <ul>
          <li>The bonds arrive in your character's inventory, in game or at your next login.</li>
          <li>Trade them or sell them on the Trading Post, like any item.</li>
          <li>Redeem a bond (right-click it) for {per} tokens on your account. That is when it counts toward a donator rank.</li>
        </ul>
      </section>
    </div>
  );
}
