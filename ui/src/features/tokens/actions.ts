// The bonds offer, loaded once when a header is shown (a failed load is tried again next time).
import type { Frame } from '../../frame/controller';
import { loadOnce } from '../../util/once';

export class TokensActions {
  private bonds = loadOnce(() => this.frame.api.bonds().then((bonds) => this.frame.merge({ bonds })));

  constructor(private frame: Frame) {}

  loadBonds(): void {
    this.bonds.run();
  }
}
