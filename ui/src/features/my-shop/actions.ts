// The personal shop, loaded once when a header is shown; sign-out forgets that it was.
import type { Frame } from '../../frame/controller';

export class MyShopActions {
  private loaded = false;

  constructor(private frame: Frame) {}

  loadShop(): void {
    if (this.loaded) return;
    this.loaded = true;
    this.frame.api.myShop().then(
      (myShop) => this.frame.merge({ myShop }),
      () => (this.loaded = false),
    );
  }

  forget(): void {
    this.loaded = false;
  }
}
