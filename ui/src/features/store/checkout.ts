// The money checkout of the older store's products. This is the seam the token-pack screen's
// checkout takes over (its polling of the purchase status and the banner while it waits); until
// then it opens the server's checkout page and says so in the banner.
import type { Frame } from '../../frame/controller';
import { errorText } from '../../util/format';

export interface MoneyCheckout {
  productId: string;
  accountId: number;
  label: string;
}

export async function startMoneyCheckout(frame: Frame, order: MoneyCheckout): Promise<void> {
  try {
    const a = await frame.api.olderCheckout(order.productId, order.accountId);
    if (typeof a.checkout_url === 'string' && /^https?:\/\//.test(a.checkout_url)) void frame.openUrl(a.checkout_url);
    frame.merge({ purchase: { text: typeof a.message === 'string' ? a.message : 'Finish paying for ' + order.label + ' in your browser.', tone: 'wait' } });
  } catch (e) {
    frame.openDialog({ title: 'Store', body: "That didn't work: " + errorText(e) });
  }
}
