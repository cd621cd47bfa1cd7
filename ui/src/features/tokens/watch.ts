// The purchase watch: asks the purchase's status on a timer until it is delivered, fails, needs
// staff, or the deadline passes, and tells its owner only when the status changes. One watch
// at a time: starting another ends the one before.
import type { Timers } from '../../util/timers';
import { deadlineBanner, statusStep, waitingBanner, type Banner } from './model';

export const DEADLINE_MS = 30 * 60_000;
export const POLL_MS = 3_000;
export const MOCK_POLL_MS = 1_000;

export interface WatchDeps {
  timers: Timers;
  now: () => number;
  status: (sessionId: string) => Promise<string>;
  banner: (b: Banner) => void;
  reloadBalance: () => void;
  toast: (text: string) => void;
}

export interface WatchedPurchase {
  sessionId: string;
  label: string;
  /** The receiving character's name, for the deadline's text. */
  name: string;
}

export class PurchaseWatch {
  private run = 0;
  private timer: unknown = null;

  constructor(private deps: WatchDeps) {}

  start(p: WatchedPurchase, everyMs: number): void {
    this.stop();
    const run = ++this.run;
    const d = this.deps;
    const deadline = d.now() + DEADLINE_MS;
    let last: string | null = null;
    d.banner(waitingBanner(p.label));
    const poll = async () => {
      this.timer = null;
      if (run !== this.run) return;
      if (d.now() >= deadline) {
        this.run++;
        d.banner(deadlineBanner(p.label, p.name));
        return;
      }
      let status: string | null = null;
      try {
        status = await d.status(p.sessionId);
      } catch {
        // A failed ask is skipped: the next one may get through.
      }
      if (run !== this.run) return;
      if (status !== null && status !== last) {
        last = status;
        const step = statusStep(status, p.label);
        if (step.banner) d.banner(step.banner);
        if (step.reload) d.reloadBalance();
        if (step.toast) d.toast(step.toast);
        if (step.done) {
          this.run++;
          return;
        }
      }
      this.timer = d.timers.setTimeout(() => void poll(), everyMs);
    };
    this.timer = d.timers.setTimeout(() => void poll(), everyMs);
  }

  /** Ends the watch under way, if any; its banner stays. */
  stop(): void {
    this.run++;
    if (this.timer !== null) this.deps.timers.clearTimeout(this.timer);
    this.timer = null;
  }
}
