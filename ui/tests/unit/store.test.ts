import { expect, test } from 'vitest';
import { PageStore, initialState } from '../../src/state/store';
import { BUILTIN_NAV } from '../../src/util/routes';
import { FEATURE_START } from '../../src/features/index';

const fresh = () => new PageStore(initialState('/home', { nav: BUILTIN_NAV, strings: {} }, FEATURE_START));

test('many merges in one turn notify each view once, after the last one', async () => {
  const store = fresh();
  const seen: (string | null)[] = [];
  store.subscribe(() => seen.push(store.state.toast));
  store.merge({ toast: 'a' });
  store.merge({ toast: 'b' });
  store.merge({ status: 'x' });
  expect(seen).toEqual([]);
  await Promise.resolve();
  expect(seen).toEqual(['b']);
  store.merge({ toast: 'c' });
  await Promise.resolve();
  expect(seen).toEqual(['b', 'c']);
});

test('an unsubscribed view is not told; a late subscriber that missed a change is told at once', async () => {
  const store = fresh();
  let calls = 0;
  const drawnAt = store.version;
  const stop = store.subscribe(() => calls++);
  stop();
  store.merge({ toast: 'a' });
  await Promise.resolve();
  expect(calls).toBe(0);
  expect(store.listenerCount).toBe(0);

  let late = 0;
  store.subscribe(() => late++, drawnAt);
  expect(late).toBe(1);
  let current = 0;
  store.subscribe(() => current++);
  expect(current).toBe(0);
});

test('a listener that unsubscribes another during notification does not break the round', async () => {
  const store = fresh();
  const order: string[] = [];
  let stopB = () => {};
  store.subscribe(() => {
    order.push('a');
    stopB();
  });
  stopB = store.subscribe(() => order.push('b'));
  store.merge({ toast: 'x' });
  await Promise.resolve();
  store.merge({ toast: 'y' });
  await Promise.resolve();
  expect(order).toEqual(['a', 'b', 'a']);
});
