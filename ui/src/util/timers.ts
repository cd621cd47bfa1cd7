// The clock the page waits on; tests hand in one that runs only when they fire it.
export interface Timers {
  setTimeout(fn: () => void, ms: number): unknown;
  /** Also ends an interval, as in browsers (timeouts and intervals share their handles). */
  clearTimeout(id: unknown): void;
  setInterval(fn: () => void, ms: number): unknown;
}

export const realTimers: Timers = {
  setTimeout: (fn, ms) => setTimeout(fn, ms),
  clearTimeout: (id) => clearTimeout(id as number),
  setInterval: (fn, ms) => setInterval(fn, ms),
};

export function sleep(timers: Timers, ms: number): Promise<void> {
  return new Promise((r) => timers.setTimeout(() => r(), ms));
}

/** Whether the page is shown: hidden while the window is minimised or hidden. */
export interface Visibility {
  readonly hidden: boolean;
  /** Calls `fn` after each change; returns the function that stops it. */
  watch(fn: () => void): () => void;
}

export const documentVisibility: Visibility = {
  get hidden() {
    return typeof document !== 'undefined' && document.visibilityState === 'hidden';
  },
  watch(fn) {
    if (typeof document === 'undefined') return () => {};
    document.addEventListener('visibilitychange', fn);
    return () => document.removeEventListener('visibilitychange', fn);
  },
};

/** Settles at once while shown, else once the page is shown again. */
export function whenShown(visibility: Visibility): Promise<void> {
  if (!visibility.hidden) return Promise.resolve();
  return new Promise((resolve) => {
    const stop = visibility.watch(() => {
      if (visibility.hidden) return;
      stop();
      resolve();
    });
  });
}

/**
 * Timers for work that only serves the screen (a poll of what is shown, a clock, a render set
 * playing, a reveal show): what falls due while the page is hidden waits and runs once when it is
 * shown again, so a minimised window wakes for nothing. An interval is a chain of timeouts: the
 * ticks it missed while hidden come back as one.
 */
export function whileShown(base: Timers, visibility: Visibility): Timers {
  let next = 1;
  /** Each live handle's pending base timer; null while it waits for the page to be shown. */
  const live = new Map<number, unknown>();
  const held = new Map<number, () => void>();
  let unwatch: (() => void) | null = null;

  const release = () => {
    if (visibility.hidden) return;
    unwatch?.();
    unwatch = null;
    const due = [...held.values()];
    held.clear();
    for (const run of due) run();
  };
  const hold = (id: number, run: () => void) => {
    live.set(id, null);
    held.set(id, run);
    unwatch ??= visibility.watch(release);
  };
  const arm = (id: number, fn: () => void, ms: number, again: boolean) => {
    const run = () => {
      if (!live.has(id)) return;
      if (again) arm(id, fn, ms, true);
      else live.delete(id);
      fn();
    };
    live.set(
      id,
      base.setTimeout(() => (visibility.hidden ? hold(id, run) : run()), ms),
    );
  };
  const stop = (id: unknown) => {
    if (typeof id !== 'number' || !live.has(id)) return;
    const pending = live.get(id);
    if (pending !== null) base.clearTimeout(pending);
    live.delete(id);
    held.delete(id);
  };
  return {
    setTimeout(fn, ms) {
      const id = next++;
      arm(id, fn, ms, false);
      return id;
    },
    clearTimeout: stop,
    setInterval(fn, ms) {
      const id = next++;
      arm(id, fn, ms, true);
      return id;
    },
  };
}
