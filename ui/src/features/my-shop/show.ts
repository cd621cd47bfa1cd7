// The staged reveal show as a state machine on injected timers: a queue of slots, each shown
// charge → (build) → bang → out. Views draw `stage`; clicks call `goOn`.
import type { ShopCard } from '../../api/shopModel';
import type { Timers } from '../../util/timers';
import { CHARGE_MS, FAST_CHARGE_MS, OUT_MS, TIERS } from './model';

export type Phase = 'charge' | 'build' | 'bang' | 'out';

export interface Stage {
  slot: number;
  phase: Phase;
  /** The revealed card, from the build on. */
  card: ShopCard | null;
  fast: boolean;
  /** Slots still queued behind this one. */
  left: number;
}

export interface ShowDeps {
  timers: Timers;
  now: () => number;
  reveal: (slot: number) => Promise<ShopCard>;
  /** The revealed card goes into the shop. */
  put: (card: ShopCard) => void;
  /** A failed reveal: the queue is already empty and the stage closed. */
  fail: (e: unknown) => void;
  changed: (stage: Stage | null) => void;
}

export class RevealShow {
  stage: Stage | null = null;
  private queue: number[] = [];
  private fast = false;
  private timer: unknown = null;
  /** Bumped whenever the show moves on, so late answers and timers of an old step do nothing. */
  private step = 0;

  constructor(private deps: ShowDeps) {}

  get onScreen(): boolean {
    return this.stage !== null;
  }

  /** Queues the slots; more than one card in a run makes the whole run fast. */
  add(slots: number[]): void {
    const fresh = slots.filter((s) => !this.queue.includes(s) && this.stage?.slot !== s);
    if (fresh.length === 0) return;
    this.queue.push(...fresh);
    if (this.queue.length + (this.stage ? 1 : 0) > 1) this.fast = true;
    if (this.stage) this.set({ ...this.stage, fast: this.fast, left: this.queue.length });
    else this.next();
  }

  /** A click on the stage: during the bang or the way out, on at once. */
  goOn(): void {
    const s = this.stage;
    if (!s) return;
    if (s.phase === 'bang') this.toOut();
    else if (s.phase === 'out') this.next();
  }

  private set(stage: Stage | null): void {
    this.stage = stage;
    this.deps.changed(stage);
  }

  private wait(ms: number, then: () => void): void {
    this.clear();
    const step = this.step;
    this.timer = this.deps.timers.setTimeout(() => {
      this.timer = null;
      if (step === this.step) then();
    }, ms);
  }

  private clear(): void {
    if (this.timer !== null) this.deps.timers.clearTimeout(this.timer);
    this.timer = null;
  }

  private next(): void {
    this.clear();
    this.step++;
    const slot = this.queue.shift();
    if (slot === undefined) {
      this.fast = false;
      this.set(null);
      return;
    }
    const step = this.step;
    const fast = this.fast;
    this.set({ slot, phase: 'charge', card: null, fast, left: this.queue.length });
    const began = this.deps.now();
    this.deps.reveal(slot).then(
      (card) => {
        if (step !== this.step) return;
        const rest = Math.max(0, began + (fast ? FAST_CHARGE_MS : CHARGE_MS) - this.deps.now());
        this.wait(rest, () => this.build(card));
      },
      (e) => {
        if (step !== this.step) return;
        this.reset();
        this.deps.fail(e);
      },
    );
  }

  /** Ends the show at once (a failed reveal, sign-out): the queue empties, the stage closes, a reveal under way is dropped. */
  reset(): void {
    this.queue = [];
    this.fast = false;
    this.clear();
    this.step++;
    if (this.stage) this.set(null);
  }

  private build(card: ShopCard): void {
    const look = TIERS[card.tier];
    const bang = () => {
      this.deps.put(card);
      const fast = this.stage?.fast ?? this.fast;
      this.set({ ...this.stage!, phase: 'bang', card, left: this.queue.length });
      this.wait(fast ? look.fastShowMs : look.showMs, () => this.toOut());
    };
    if (look.buildMs > 0) {
      this.set({ ...this.stage!, phase: 'build', card, left: this.queue.length });
      this.wait(look.buildMs, bang);
    } else bang();
  }

  private toOut(): void {
    this.set({ ...this.stage!, phase: 'out', left: this.queue.length });
    this.wait(OUT_MS, () => this.next());
  }
}
