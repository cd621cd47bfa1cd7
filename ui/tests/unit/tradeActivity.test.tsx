// The Trading Post activity list as a person sees it (the home screen and content pages show it).
import { expect, test } from 'vitest';
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { FrameContext } from '../../src/frame/context';
import { TradeActivity } from '../../src/components/TradingPost';
import { pageOn } from './homeKit';

test("a trade's buy or sell mark whose sprite fails is left out, not drawn as a broken picture", async () => {
  const { frame } = pageOn({});
  const root = document.createElement('div');
  document.body.appendChild(root);
  const trade = { item: 'Bond', obj: null, quantity: 1, price: 5, side: 'buy', seller: 'Ash', buyer: 'Wren', traded_at: 0 };
  render(
    <FrameContext.Provider value={frame}>
      <TradeActivity title="Trades" trades={[trade, { ...trade, side: 'sell' }] as any} failed={false} count={8} now={0} pictureBase={null} spriteUrl={(id) => '/sprite/' + id + '.png'} onOpen={() => {}} />
    </FrameContext.Provider>,
    root,
  );
  const marks = () => [...root.querySelectorAll<HTMLImageElement>('img[alt$="offer filled"]')];
  expect(marks().map((m) => m.alt)).toEqual(['Buy offer filled', 'Sell offer filled']);
  await act(() => void marks()[0].dispatchEvent(new Event('error')));
  expect(marks().map((m) => m.alt)).toEqual(['Sell offer filled']);
  render(null, root);
  root.remove();
});
