// The two ways the page waits on the server: requests that input causes (only the newest answer
// is used, the busy state ends whatever the order of the answers) and polls that live as long as
// their screen (leaving during a load stops them for good, coming back never doubles them).
import { describe, expect, test } from 'vitest';
import { Asker } from '../../src/util/ask';
import { Poll } from '../../src/util/poll';
import { ManualTimers, settle } from './fakeBridge';

/** A promise the test settles by hand. */
function later<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

describe('Asker', () => {
  test.each([
    ['the older answer comes last', ['new', 'old']],
    ['the older answer comes first', ['old', 'new']],
  ])('%s: only the newest answer is used, and busy ends with the last answer', async (_name, order) => {
    const busy: boolean[] = [];
    const a = new Asker((b) => busy.push(b));
    const shown: string[] = [];
    const calls = { old: later<string>(), new: later<string>() };
    const asks = [a.ask(() => calls.old.promise, (v) => shown.push(v)), a.ask(() => calls.new.promise, (v) => shown.push(v))];
    expect(a.busy).toBe(true);
    calls[order[0] as 'old' | 'new'].resolve(order[0]);
    await settle();
    expect(a.busy).toBe(true);
    calls[order[1] as 'old' | 'new'].resolve(order[1]);
    expect(await Promise.all(asks)).toEqual([false, true]);
    expect(shown).toEqual(['new']);
    expect(a.busy).toBe(false);
    expect(busy).toEqual([true, false]);
  });

  test('a stale failure is dropped too; the newest failure goes to its handler', async () => {
    const a = new Asker();
    const errors: unknown[] = [];
    const old = later<string>();
    const first = a.ask(() => old.promise, () => {}, (e) => errors.push('old ' + e));
    const second = a.ask(() => Promise.reject('Refused.'), () => {}, (e) => errors.push('new ' + e));
    old.reject('Late.');
    await Promise.all([first, second]);
    expect(errors).toEqual(['new Refused.']);
    expect(a.busy).toBe(false);
  });

  test('drop: the answer in flight is not used and busy ends at once', async () => {
    const busy: boolean[] = [];
    const a = new Asker((b) => busy.push(b));
    const call = later<number>();
    const used: number[] = [];
    const asked = a.ask(() => call.promise, (v) => used.push(v));
    a.drop();
    expect(a.busy).toBe(false);
    call.resolve(1);
    expect(await asked).toBe(false);
    expect(used).toEqual([]);
    expect(busy).toEqual([true, false]);
    // A call that throws before giving a promise counts as a failed answer.
    const failed: unknown[] = [];
    await a.ask(
      () => {
        throw new Error('no server');
      },
      () => {},
      (e) => failed.push((e as Error).message),
    );
    expect(failed).toEqual(['no server']);
  });
});

describe('Poll', () => {
  function poll(opts: { fail?: (e: unknown) => void | boolean } = {}) {
    const timers = new ManualTimers();
    const loads: ReturnType<typeof later<number>>[] = [];
    const applied: number[] = [];
    const p = new Poll<number>({
      timers,
      every: 30_000,
      load: () => {
        const l = later<number>();
        loads.push(l);
        return l.promise;
      },
      apply: (v) => void applied.push(v),
      fail: opts.fail,
    });
    return { p, timers, loads, applied };
  }

  test('loads on start, then every 30 s after each load ended; stop ends it', async () => {
    const { p, timers, loads, applied } = poll();
    p.start();
    p.start();
    expect(loads).toHaveLength(1);
    expect(timers.timeouts).toEqual([]);
    loads[0].resolve(1);
    await settle();
    expect(applied).toEqual([1]);
    expect(timers.timeouts.map((t) => t.ms)).toEqual([30_000]);
    timers.fire(30_000);
    expect(loads).toHaveLength(2);
    loads[1].reject(new Error('busy'));
    await settle();
    expect(timers.timeouts).toHaveLength(1);
    p.stop();
    expect(timers.timeouts).toEqual([]);
    expect(p.running).toBe(false);
  });

  test('leaving during a load, even with quick round trips, drops the load and never doubles the poll', async () => {
    const { p, timers, loads, applied } = poll();
    p.start();
    for (let i = 0; i < 3; i++) {
      p.stop();
      p.start();
    }
    expect(loads).toHaveLength(4);
    for (const [i, l] of loads.entries()) l.resolve(i);
    await settle();
    expect(applied).toEqual([3]);
    expect(timers.timeouts).toHaveLength(1);
    // Left for good while a load is in flight: nothing more, ever.
    timers.fire(30_000);
    expect(loads).toHaveLength(5);
    p.stop();
    loads[4].resolve(4);
    await settle();
    expect(applied).toEqual([3]);
    expect(timers.timeouts).toEqual([]);
  });

  test('an answer or a failure that says false ends the poll', async () => {
    const { p, timers, loads } = poll({ fail: (e) => e !== 'final' });
    p.start();
    loads[0].reject('passing');
    await settle();
    timers.fire(30_000);
    loads[1].reject('final');
    await settle();
    expect(timers.timeouts).toEqual([]);
    expect(p.running).toBe(false);
    p.start();
    expect(loads).toHaveLength(3);
  });
});
