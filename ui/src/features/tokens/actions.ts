// Token packs, bonds and the money checkout: the bonds offer (loaded once when a header is shown,
// a failed load tried again next time, and afresh on the bonds screen), starting a checkout in
// the browser, and the watch of the purchase that follows.
import type { TokenPack } from '../../api/packsModel';
import type { Frame } from '../../frame/controller';
import { errorText } from '../../util/format';
import { loadOnce } from '../../util/once';
import type { Profile } from '../../api/accountModel';
import { bondWord, checkoutAddress, NO_CHARACTER, packDialog, packOrder, bondsDialog, type CouponQuote } from './model';
import { MOCK_POLL_MS, POLL_MS, PurchaseWatch } from './watch';

export class TokensActions {
  private bonds = loadOnce(() => this.loadBondsNow());
  readonly watch: PurchaseWatch;

  constructor(private frame: Frame) {
    this.watch = new PurchaseWatch({
      timers: frame.timers,
      now: () => Date.now(),
      status: (id) => frame.api.purchaseStatus(id),
      banner: (purchase) => frame.merge({ purchase }),
      reloadBalance: () => void frame.services.loadWallet(),
      toast: (text) => frame.showToast(text),
    });
  }

  loadBonds(): void {
    this.bonds.run();
  }

  async loadBondsNow(): Promise<void> {
    const bonds = await this.frame.api.bonds();
    this.frame.merge({ bonds });
  }

  chosen(): Profile | null {
    const s = this.frame.state;
    return s.profiles.find((c) => c.login_username === s.profile) ?? null;
  }

  /**
   * Starts a checkout: a tab is reserved before the call (so the browser lets it open), gets the
   * checkout address, or is released when the call fails; the purchase is then watched.
   */
  async startCheckout(call: () => Promise<Record<string, any>>, label: string, name: string): Promise<void> {
    const f = this.frame;
    const open = f.host.reserveTab();
    let a: Record<string, any>;
    try {
      a = await call();
    } catch (e) {
      open(null);
      f.openDialog({ title: 'Store', body: "That didn't work: " + errorText(e) });
      return;
    }
    open(checkoutAddress(a.checkout_url, typeof location !== 'undefined' ? location.href : 'http://localhost/'));
    if (typeof a.session_id === 'string' && a.session_id) {
      const mock = f.state.info?.mock;
      this.watch.start({ sessionId: a.session_id, label, name }, mock === 'full' || mock === 'auth' ? MOCK_POLL_MS : POLL_MS);
    } else {
      f.openDialog({ title: 'Store', body: typeof a.message === 'string' ? a.message : '' });
    }
  }

  /**
   * The pack's checkout dialog; `rankFor` is the character the order panel named. Here and for
   * bonds a press while the characters are still coming waits for them, rather than finding none.
   */
  checkoutPack(p: TokenPack, quote: CouponQuote | null, rankFor: Profile | null, payments: boolean): void {
    this.frame.services.afterCharacters(() => this.packDialogNow(p, quote, rankFor, payments));
  }

  private packDialogNow(p: TokenPack, quote: CouponQuote | null, rankFor: Profile | null, payments: boolean): void {
    const f = this.frame;
    const chosen = this.chosen();
    if (!chosen) {
      f.openDialog({ title: 'Store', body: NO_CHARACTER });
      return;
    }
    const o = packOrder(p, quote);
    const s = f.state;
    const name = (login: string | null) => s.profiles.find((c) => c.login_username === login) ?? chosen;
    const go = (to: Profile) => {
      const api = f.api;
      const call = p.legacy
        ? () => api.olderCheckout(p.id, to.account_id)
        : () => api.buyTokenPack(Number(p.id), to.account_id, quote?.code);
      void this.startCheckout(call, o.label, to.display_name);
    };
    const target = rankFor ?? chosen;
    const d = packDialog(p, quote, target.display_name, payments);
    f.openDialog({
      ...d,
      pick: rankFor
        ? undefined
        : {
            label: 'Donator rank for which character?',
            options: s.profiles.map((c) => ({ value: c.login_username, label: c.display_name })),
            value: chosen.login_username,
            body: (login) => packDialog(p, quote, name(login).display_name, payments).body,
          },
      onConfirm: (_t, picked) => go(rankFor ?? name(picked)),
    });
  }

  checkoutBonds(quantity: number, totalText: string, payments: boolean): void {
    this.frame.services.afterCharacters(() => this.bondsDialogNow(quantity, totalText, payments));
  }

  private bondsDialogNow(quantity: number, totalText: string, payments: boolean): void {
    const f = this.frame;
    const chosen = this.chosen();
    if (!chosen) {
      f.openDialog({ title: 'Store', body: NO_CHARACTER });
      return;
    }
    const s = f.state;
    const name = (login: string | null) => s.profiles.find((c) => c.login_username === login) ?? chosen;
    const d = bondsDialog(quantity, totalText, chosen.display_name, payments);
    f.openDialog({
      ...d,
      pick: {
        label: 'For which character?',
        options: s.profiles.map((c) => ({ value: c.login_username, label: c.display_name })),
        value: chosen.login_username,
        body: (login) => bondsDialog(quantity, totalText, name(login).display_name, payments).body,
      },
      onConfirm: (_t, picked) => {
        const to = name(picked);
        void this.startCheckout(() => f.api.buyBonds(to.account_id, quantity), quantity + ' ' + bondWord(quantity), to.display_name);
      },
    });
  }
}
