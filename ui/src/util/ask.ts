// Requests that input causes (a code checked, a name looked up, a search typed): the answers can
// come back in any order, so each kind of request goes through one `Asker`, which applies only
// the answer to the newest ask. Its busy state lasts while any ask it still cares about is in
// flight, so it ends with whichever request ends last, whatever order they end in.

export class Asker {
  private newest = 0;
  private open = new Set<number>();

  /** `onBusy` hears every change of `busy` (to draw "..." or disable a button). */
  constructor(private onBusy: (busy: boolean) => void = () => {}) {}

  get busy(): boolean {
    return this.open.size > 0;
  }

  /**
   * Makes the call; `apply` gets its answer, or `fail` its error, only when no newer ask and no
   * `drop` came meanwhile. Resolves to whether the outcome was used; never rejects (an error
   * thrown by `apply` or `fail` is the caller's fault and is passed on).
   */
  async ask<T>(call: () => Promise<T>, apply: (answer: T) => void, fail: (error: unknown) => void = () => {}): Promise<boolean> {
    const mine = ++this.newest;
    this.setOpen(() => this.open.add(mine));
    let answer: T;
    let error: unknown = null;
    let failed = false;
    try {
      answer = await call();
    } catch (e) {
      failed = true;
      error = e;
    }
    const current = mine === this.newest && this.open.has(mine);
    this.setOpen(() => this.open.delete(mine));
    if (!current) return false;
    if (failed) fail(error);
    else apply(answer!);
    return true;
  }

  /** Every ask so far is forgotten: their answers are dropped and the busy state ends now. */
  drop(): void {
    this.newest++;
    this.setOpen(() => this.open.clear());
  }

  private setOpen(change: () => void): void {
    const was = this.busy;
    change();
    if (was !== this.busy) this.onBusy(this.busy);
  }
}
