// One load in flight per resource: a second asker of the same key while a load is under way
// gets that load's promise instead of a request of its own. What is worth keeping longer (an item
// model does not change while the page runs) is kept per key until `forget`. Nothing here
// decides what a key is; the server client keys its reads by path.

export class SharedLoads {
  private inFlight = new Map<string, Promise<unknown>>();
  private kept = new Map<string, Promise<unknown>>();

  /** The load of `key` under way, else a new one from `load`; it is forgotten once it ends. */
  join<T>(key: string, load: () => Promise<T>): Promise<T> {
    const running = this.inFlight.get(key) as Promise<T> | undefined;
    if (running) return running;
    const p = load();
    this.inFlight.set(key, p);
    // Only this load's own entry goes: after `changed` or `forget` a newer one may stand there.
    const done = () => {
      if (this.inFlight.get(key) === p) this.inFlight.delete(key);
    };
    p.then(done, done);
    return p;
  }

  /** The answer of `key` kept until `forget`; a failed load is not kept, so the next ask tries again. */
  keep<T>(key: string, load: () => Promise<T>): Promise<T> {
    const had = this.kept.get(key) as Promise<T> | undefined;
    if (had) return had;
    const p = load();
    this.kept.set(key, p);
    p.catch(() => {
      if (this.kept.get(key) === p) this.kept.delete(key);
    });
    return p;
  }

  /**
   * What the loads read may have changed (a purchase was made): loads under way are not joined
   * any more, so that an ask after the change gets an answer from after it. Kept answers stay.
   */
  changed(): void {
    this.inFlight.clear();
  }

  /** Everything is forgotten: a new session shares nothing with the old one. */
  forget(): void {
    this.inFlight.clear();
    this.kept.clear();
  }
}
