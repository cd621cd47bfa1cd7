// The Trading Post screen: the search, the two lists and the note.
import { useEffect, useState } from 'preact/hooks';
import { OffersTable, TradesTable } from '../../components/TradingPost';
import { useFrame, usePageState } from '../../frame/context';
import { Header } from '../../frame/Header';
import { MarketActions } from './actions';
import './market.css';

export function MarketScreen() {
  const frame = useFrame();
  const s = usePageState();
  const m = s.market;
  const [list, setList] = useState<'offers' | 'trades'>('offers');
  const actions = frame.use(MarketActions);
  useEffect(() => {
    actions.enter();
    return () => actions.leave();
  }, [actions]);
  const now = Date.now();

  let body;
  if (list === 'offers') {
    if (m.offersError) body = <p class="error">{m.offersError}</p>;
    else if (m.offers === null) body = <p class="muted">Loading...</p>;
    else if (m.offers.length === 0)
      body = <p class="muted">{m.offersFor ? 'No offers for "' + m.offersFor + '".' : frame.text('market.empty')}</p>;
    else body = <OffersTable offers={m.offers} now={now} />;
  } else {
    if (m.tradesError) body = <p class="error">{m.tradesError}</p>;
    else if (m.trades === null) body = <p class="muted">Loading...</p>;
    else if (m.trades.length === 0) body = <p class="muted">No trades yet.</p>;
    else body = <TradesTable trades={m.trades} now={now} />;
  }

  return (
    <section class="screen" data-screen="market">
      <Header>
        <h1>Trading Post</h1>
        <label class="market-search">
          Search:
          <input
            type="search"
            placeholder="item name"
            value={m.search}
            onInput={(e) => actions.searchChanged((e.currentTarget as HTMLInputElement).value)}
          />
        </label>
      </Header>
      <div class="market">
        <aside class="market-side">
          <button type="button" class={'btn stone' + (list === 'offers' ? ' on' : '')} aria-pressed={list === 'offers'} onClick={() => setList('offers')}>
            Open offers
          </button>
          <button type="button" class={'btn stone' + (list === 'trades' ? ' on' : '')} aria-pressed={list === 'trades'} onClick={() => setList('trades')}>
            Recent trades
          </button>
          <p class="small muted">{frame.text('market.note')}</p>
        </aside>
        <div class="market-list frame-box">{body}</div>
      </div>
    </section>
  );
}
