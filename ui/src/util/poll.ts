// A load repeated while its screen is shown: `start` when the screen is entered, `stop` when it is
// left. The next load is asked `every` ms after the last one ended, so loads never overlap. Each
// start begins a new run; a load of an older run (one in flight when the screen was left) is
// dropped when it ends and schedules nothing, so leaving and coming back never doubles the poll.
import type { Timers } from './timers';

export interface PollOptions<T> {
  timers: Pick<Timers, 'setTimeout' | 'clearTimeout'>;
  /** The pause after a load ended. */
  every: number;
  load: () => Promise<T>;
  /** The answer of a load of the current run; `false` ends the poll. */
  apply: (answer: T) => void | boolean;
  /** A failed load of the current run; `false` ends the poll, else it goes on. */
  fail?: (error: unknown) => void | boolean;
}

export class Poll<T = unknown> {
  private run = 0;
  private live = false;
  private timer: unknown = null;

  constructor(private opts: PollOptions<T>) {}

  get running(): boolean {
    return this.live;
  }

  /** Loads now, then again and again; does nothing while the poll runs. */
  start(): void {
    if (this.live) return;
    this.live = true;
    void this.tick(++this.run);
  }

  /** Ends the poll: no load is asked again, and the answer of one in flight is dropped. */
  stop(): void {
    this.live = false;
    this.run++;
    if (this.timer !== null) this.opts.timers.clearTimeout(this.timer);
    this.timer = null;
  }

  /** Stops and starts again: a load now, whatever the timer said. */
  restart(): void {
    this.stop();
    this.start();
  }

  private async tick(run: number): Promise<void> {
    this.timer = null;
    const o = this.opts;
    let answer: T | undefined;
    let error: unknown = null;
    let failed = false;
    try {
      answer = await o.load();
    } catch (e) {
      failed = true;
      error = e;
    }
    if (run !== this.run) return;
    let goOn: void | boolean = true;
    try {
      goOn = failed ? o.fail?.(error) : o.apply(answer as T);
    } catch (e) {
      // A fault while using one answer does not end the poll: the next answer may be sound.
      console.error('poll answer failed', e);
    }
    if (run !== this.run) return;
    if (goOn === false) {
      this.live = false;
      this.run++;
      return;
    }
    this.timer = o.timers.setTimeout(() => void this.tick(run), o.every);
  }
}
