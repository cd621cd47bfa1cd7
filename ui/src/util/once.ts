// A load that runs once: later calls do nothing until it fails, or until it is reset.
export function loadOnce(load: () => Promise<unknown>): { run(): void; reset(): void } {
  let started = false;
  return {
    run() {
      if (started) return;
      started = true;
      load().catch(() => (started = false));
    },
    reset() {
      started = false;
    },
  };
}
