// The bonds offer, loaded once when a header is shown (a failed load is tried again next time).
import type { Frame } from '../../frame/controller';

export class TokensActions {
  private bondsLoaded = false;

  constructor(private frame: Frame) {}

  loadBonds(): void {
    if (this.bondsLoaded) return;
    this.bondsLoaded = true;
    this.frame.api.bonds().then(
      (bonds) => this.frame.merge({ bonds }),
      () => (this.bondsLoaded = false),
    );
  }
}
