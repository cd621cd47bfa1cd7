// Loading the store catalogue (and telling the core which item renders it wants), and buying.
import { ApiError, endsSession } from '../../api/serverApi';
import type { Product } from '../../api/storeModel';
import type { Frame } from '../../frame/controller';
import { Asker } from '../../util/ask';
import { errorText } from '../../util/format';
import { startMoneyCheckout } from './checkout';
import { takePurchase } from '../../components/purchase';
import { buyLabel, buyWithTokensText, notEnoughText, olderCheckoutDialog } from './model';

const NO_CHARACTER = 'Create or link a character first: purchases are delivered to a character.';

/** The id as the server gave it: a number stays a number on the way back. */
const wireId = (id: string): string | number => (/^\d{1,15}$/.test(id) ? Number(id) : id);

export class StoreActions {
  /** Loads overlap (entering the store, after a purchase, after sign-in): the newest answer counts. */
  private loads = new Asker();

  constructor(private frame: Frame) {}

  async loadStore(): Promise<void> {
    const f = this.frame;
    await this.loads.ask(
      () => f.api.store(),
      (store) => {
        f.merge({ store, storeError: null });
        const items = store.products
          .filter((p) => p.objId !== null)
          .map((p) => ({ objId: p.objId as number, anim: p.useAnim, recipe: p.recipe }));
        f.host.wantRenders(items, store.admin).catch(() => undefined);
      },
      (e) => {
        if (endsSession(e)) f.endSession();
        f.merge({ storeError: errorText(e) });
      },
    );
  }

  /** Sign-out and a session's end: a load under way is the old session's and is dropped. */
  stop(): void {
    this.loads.drop();
  }

  /**
   * Buys a product: the older store's through the money checkout, the others with tokens. A
   * press while the characters are still coming waits for them, rather than finding none.
   */
  buy(p: Product, quantity: number | null): void {
    this.frame.services.afterCharacters(() => this.buyNow(p, quantity));
  }

  private buyNow(p: Product, quantity: number | null): void {
    const f = this.frame;
    const s = f.state;
    const chosen = s.profiles.find((c) => c.login_username === s.profile) ?? null;
    if (!chosen) {
      f.openDialog({ title: 'Store', body: NO_CHARACTER });
      return;
    }
    if (p.legacy) {
      const d = olderCheckoutDialog(p, chosen.display_name, s.store?.payments ?? false);
      f.openDialog({
        ...d,
        onConfirm: () => void startMoneyCheckout(f, { productId: p.id, accountId: chosen.account_id, label: p.title }),
      });
      return;
    }
    const q = quantity !== null && quantity >= 1 ? quantity : 1;
    const total = (p.priceTokens ?? 0) * q;
    const label = buyLabel(p.title, q);
    if (s.tokens !== null && s.tokens < total) {
      f.openDialog({
        title: 'Not enough tokens',
        body: notEnoughText(label, total, s.tokens),
        confirm: 'Buy tokens',
        onConfirm: () => f.navigate('/store/tokens'),
      });
      return;
    }
    const name = (login: string) => s.profiles.find((c) => c.login_username === login)?.display_name ?? login;
    f.openDialog({
      title: 'Buy with tokens',
      body: buyWithTokensText(label, total, chosen.display_name, q),
      pick: {
        label: 'For which character?',
        options: s.profiles.map((c) => ({ value: c.login_username, label: c.display_name })),
        value: chosen.login_username,
        body: (login) => buyWithTokensText(label, total, name(login), q),
      },
      confirm: 'Buy',
      onConfirm: (_text, picked) => {
        const to = s.profiles.find((c) => c.login_username === picked) ?? chosen;
        void this.buyWithTokens(p, to.account_id, q);
      },
    });
  }

  async buyWithTokens(p: Product, accountId: number, quantity: number): Promise<void> {
    const f = this.frame;
    try {
      takePurchase(f, await f.api.buyWithTokens(wireId(p.id), accountId, quantity));
      void this.loadStore();
    } catch (e) {
      const conflict = e instanceof ApiError && e.status === 409;
      if (conflict && typeof e.body.tokens === 'number')
        f.merge({ tokens: e.body.tokens, paidTokens: typeof e.body.paid_tokens === 'number' ? e.body.paid_tokens : f.state.paidTokens });
      f.openDialog({ title: 'Store', body: "That didn't work: " + errorText(e) });
      if (conflict) void this.loadStore();
    }
  }
}
