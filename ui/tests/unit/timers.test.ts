// The screen's clock: work that only serves the screen holds while the window is minimised or
// hidden and catches up once when it is shown again.
import { describe, expect, test } from 'vitest';
import { whenShown, whileShown, type Visibility } from '../../src/util/timers';
import { Poll } from '../../src/util/poll';
import { ManualTimers, settle } from './fakeBridge';

function visibility() {
  let hidden = false;
  const watchers = new Set<() => void>();
  const v: Visibility & { set(h: boolean): void; watchers: number } = {
    get hidden() {
      return hidden;
    },
    watch(fn) {
      watchers.add(fn);
      return () => watchers.delete(fn);
    },
    set(h) {
      hidden = h;
      for (const fn of [...watchers]) fn();
    },
    get watchers() {
      return watchers.size;
    },
  };
  return v;
}

function clock() {
  const base = new ManualTimers();
  const shown = visibility();
  const timers = whileShown(base, shown);
  const ran: string[] = [];
  return { base, shown, timers, ran };
}

describe('whileShown', () => {
  test('a timeout due while shown runs at once; one due while hidden runs once on showing', () => {
    const { base, shown, timers, ran } = clock();
    timers.setTimeout(() => ran.push('a'), 1000);
    base.fire(1000);
    expect(ran).toEqual(['a']);

    timers.setTimeout(() => ran.push('b'), 1000);
    shown.set(true);
    base.fire(1000);
    shown.set(true); // another change while still hidden
    expect(ran).toEqual(['a']);
    shown.set(false);
    expect(ran).toEqual(['a', 'b']);
    shown.set(true);
    shown.set(false);
    expect(ran).toEqual(['a', 'b']);
    // Nothing is held any more, so nothing listens.
    expect(shown.watchers).toBe(0);
  });

  test('a timeout cleared while it waits for the page never runs', () => {
    const { base, shown, timers, ran } = clock();
    const id = timers.setTimeout(() => ran.push('a'), 1000);
    shown.set(true);
    base.fire(1000);
    timers.clearTimeout(id);
    shown.set(false);
    expect(ran).toEqual([]);
  });

  test('an interval wakes nothing while hidden: the ticks it missed come back as one, then it goes on', () => {
    const { base, shown, timers, ran } = clock();
    const id = timers.setInterval(() => ran.push('tick'), 1000);
    base.fire(1000);
    expect(ran).toEqual(['tick']);
    shown.set(true);
    base.fire(1000);
    // Held: no timer is pending on the base clock while hidden.
    expect(base.timeouts).toEqual([]);
    shown.set(false);
    expect(ran).toEqual(['tick', 'tick']);
    base.fire(1000);
    expect(ran).toEqual(['tick', 'tick', 'tick']);
    timers.clearTimeout(id);
    expect(base.timeouts).toEqual([]);
  });

  test('whenShown settles at once while shown, else once shown', async () => {
    const shown = visibility();
    let done = false;
    await whenShown(shown);
    shown.set(true);
    void whenShown(shown).then(() => (done = true));
    await settle();
    expect(done).toBe(false);
    shown.set(false);
    await settle();
    expect(done).toBe(true);
    expect(shown.watchers).toBe(0);
  });

  test('a poll on the screen clock asks nothing while hidden and loads once when shown', async () => {
    const { base, shown, timers } = clock();
    let loads = 0;
    const p = new Poll({ timers, every: 20_000, load: async () => ++loads, apply: () => {} });
    p.start();
    await settle();
    expect(loads).toBe(1);
    shown.set(true);
    base.fire(20_000);
    await settle();
    expect(loads).toBe(1);
    shown.set(false);
    await settle();
    expect(loads).toBe(2);
    // Leaving the screen meanwhile still ends it.
    shown.set(true);
    base.fire(20_000);
    p.stop();
    shown.set(false);
    await settle();
    expect(loads).toBe(2);
  });
});
