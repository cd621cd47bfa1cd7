// The personal shop, loaded once when a header is shown; sign-out forgets that it was.
import type { Frame } from '../../frame/controller';
import { loadOnce } from '../../util/once';

export class MyShopActions {
  private shop = loadOnce(() => this.frame.api.myShop().then((myShop) => this.frame.merge({ myShop })));

  constructor(private frame: Frame) {}

  loadShop(): void {
    this.shop.run();
  }

  forget(): void {
    this.shop.reset();
  }
}
