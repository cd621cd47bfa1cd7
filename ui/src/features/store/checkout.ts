// The money checkout of the older store's products: the same checkout and purchase watch as the
// token packs.
import type { Frame } from '../../frame/controller';

export interface MoneyCheckout {
  productId: string;
  accountId: number;
  label: string;
}

export async function startMoneyCheckout(frame: Frame, order: MoneyCheckout): Promise<void> {
  const name = frame.state.profiles.find((c) => c.account_id === order.accountId)?.display_name ?? '';
  await frame.services.startCheckout(() => frame.api.olderCheckout(order.productId, order.accountId), order.label, name);
}
