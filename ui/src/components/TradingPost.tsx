// The Trading Post's tables (open offers, recent trades) and the short activity list of trades,
// for the market screen, the home screen and content pages. Names come from players: text only.
import { useState } from 'preact/hooks';
import { formatNumber, shortCoins } from '../util/format';
import { ageText } from './ages';
import { Coins } from './Coins';
import { ItemPicture } from './ItemPicture';

export type { Offer, Trade } from '../api/marketModel';
import type { Offer, Trade } from '../api/marketModel';

const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

export function OffersTable({ offers, now }: { offers: Offer[]; now: number }) {
  return (
    <table class="tp-table" data-table="offers">
      <thead>
        <tr>
          <th>Item</th>
          <th>Offer</th>
          <th>Quantity</th>
          <th>Price each</th>
          <th>Player</th>
          <th>Listed</th>
        </tr>
      </thead>
      <tbody>
        {offers.map((o, i) => (
          <tr key={i}>
            <td>{o.item}</td>
            <td class={o.kind === 'buy' ? 'tp-buying' : 'tp-selling'}>{o.kind === 'buy' ? 'Buying' : 'Selling'}</td>
            <td>{formatNumber(num(o.quantity))}</td>
            <td class="tp-price">
              <Coins n={num(o.price)} />
            </td>
            <td>
              <span class={'tp-dot' + (o.seller_online ? ' online' : '')} role="img" aria-label={o.seller_online ? 'online' : 'offline'} />
              {o.seller}
            </td>
            <td class="muted">{ageText(num(o.listed_at), now)}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

export function TradesTable({ trades, now }: { trades: Trade[]; now: number }) {
  return (
    <table class="tp-table" data-table="trades">
      <thead>
        <tr>
          <th>Item</th>
          <th>Quantity</th>
          <th>Price each</th>
          <th>Seller</th>
          <th>Buyer</th>
          <th>When</th>
        </tr>
      </thead>
      <tbody>
        {trades.map((t, i) => (
          <tr key={i}>
            <td>{t.item}</td>
            <td>{formatNumber(num(t.quantity))}</td>
            <td class="tp-price">
              <Coins n={num(t.price)} />
            </td>
            <td>{t.seller}</td>
            <td>{t.buyer}</td>
            <td class="muted">{ageText(num(t.traded_at), now)}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

export interface ActivityProps {
  title: string;
  /** Null while none arrived. */
  trades: Trade[] | null;
  failed: boolean;
  count: number;
  now: number;
  pictureBase: string | null;
  spriteUrl: (id: number) => string;
  onOpen: () => void;
}

/** A trade's buy or sell mark: left out when its sprite fails, as server sprites are elsewhere. */
function TradeMark({ src, title }: { src: string; title: string }) {
  const [failed, setFailed] = useState<string | null>(null);
  if (failed === src) return null;
  return <img class="tp-mark" src={src} title={title} alt={title} width={16} height={16} onError={() => setFailed(src)} />;
}

/** Trades as a short list: at most `count` rows, alternately shaded, each going to the market. */
export function TradeActivity(p: ActivityProps) {
  let body;
  if (p.trades === null) body = <p class="muted">{p.failed ? 'The Trading Post is not reachable right now.' : 'Loading...'}</p>;
  else if (p.trades.length === 0) body = <p class="muted">No trades yet.</p>;
  else
    body = (
      <ul class="tp-activity">
        {p.trades.slice(0, p.count).map((t, i) => {
          const buy = t.side === 'buy';
          const q = num(t.quantity);
          return (
            <li key={i} class={i % 2 === 1 ? 'shaded' : undefined}>
              <a
                href="#/market"
                title={t.seller + ' sold to ' + t.buyer}
                onClick={(e) => {
                  e.preventDefault();
                  p.onOpen();
                }}
              >
                <ItemPicture item={t.item} objId={t.obj} serviceBase={p.pictureBase} />
                <TradeMark src={p.spriteUrl(buy ? 1118 : 1119)} title={buy ? 'Buy offer filled' : 'Sell offer filled'} />
                <span class="tp-what">
                  {q > 1 ? formatNumber(q) + ' x ' : ''}
                  {t.item}
                </span>
                <span class="tp-when">
                  <span class="coins" title={formatNumber(num(t.price)) + ' coins each'}>
                    {shortCoins(num(t.price))}
                  </span>
                  {' · ' + ageText(num(t.traded_at), p.now, 'nearest')}
                </span>
              </a>
            </li>
          );
        })}
      </ul>
    );
  return (
    <section class="panel frame-box tp-activity-panel" aria-label={p.title}>
      <div class="panel-head">
        <h3>{p.title}</h3>
        <a
          class="small-link"
          href="#/market"
          onClick={(e) => {
            e.preventDefault();
            p.onOpen();
          }}
        >
          Open
        </a>
      </div>
      {body}
    </section>
  );
}
