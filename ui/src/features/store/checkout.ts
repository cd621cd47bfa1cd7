// The money checkout of the older store's products: the same checkout and purchase watch as the
// token packs.
import type { Frame } from '../../frame/controller';
import { TokensActions } from '../tokens/actions';

export interface MoneyCheckout {
  productId: string;
  accountId: number;
  label: string;
}

export async function startMoneyCheckout(frame: Frame, order: MoneyCheckout): Promise<void> {
  const name = frame.state.profiles.find((c) => c.account_id === order.accountId)?.display_name ?? '';
  await frame.use(TokensActions).startCheckout(() => frame.api.olderCheckout(order.productId, order.accountId), order.label, name);
}
