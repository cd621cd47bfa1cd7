// Mock mode's personal shop: a re-roll deals cards that reveal (they once revealed as empty
// cards), once per shop; refused purchases carry the balance.
import { describe, expect, test } from 'vitest';
import { SampleBackend } from '../../src/mock/sampleServer';

async function ask(mock: SampleBackend, method: string, path: string, body?: unknown): Promise<[number, any]> {
  const res = await mock.http(method, path, body === undefined ? null : JSON.stringify(body));
  return [res.status, JSON.parse(res.body)];
}

describe('the sample shop', () => {
  test('a re-roll deals face-down cards that each reveal to an offer, once per shop', async () => {
    const mock = new SampleBackend({ delay: 0, sleep: async () => {} });
    expect(await ask(mock, 'POST', '/auth/v2/my-shop/reroll', {})).toEqual([200, { tokens: 2350, paid_tokens: 1000 }]);
    const [, shop] = await ask(mock, 'GET', '/auth/v2/my-shop');
    expect(shop.cards.length).toBe(5);
    for (const { slot, revealed } of shop.cards) {
      expect(revealed).toBe(false);
      const [status, { card }] = await ask(mock, 'POST', '/auth/v2/my-shop/reveal', { slot });
      expect(status).toBe(200);
      expect(card).toMatchObject({ slot, revealed: true, bought: false });
      expect(card.title).not.toBe('');
      expect(card.price_tokens).toBeGreaterThan(0);
    }
    expect(await ask(mock, 'POST', '/auth/v2/my-shop/reroll', {})).toEqual([409, { error: 'You used your re-roll for this shop.' }]);
  });

  test.each([
    [3, 'Reveal this card first.'],
    [4, 'This offer is no longer in the store.'],
    [1, 'You bought this already.'],
  ])('buying slot %i is refused with the balance: %s', async (slot, error) => {
    const mock = new SampleBackend({ delay: 0, sleep: async () => {} });
    expect(await ask(mock, 'POST', '/auth/v2/my-shop/buy', { slot, account_id: 1001 })).toEqual([409, { tokens: 2500, paid_tokens: 1000, error }]);
  });
});
