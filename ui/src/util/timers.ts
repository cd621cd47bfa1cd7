// The clock the page waits on; tests hand in one that runs only when they fire it.
export interface Timers {
  setTimeout(fn: () => void, ms: number): unknown;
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
