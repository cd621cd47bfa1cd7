// The discount code of the picked pack: checked on Apply, and again when another pack is picked.
// A quote is in force only for the pack it was given for: while the code is checked again for a
// newly picked pack the order shows the pack's own price, and only the newest check's answer
// counts ("Remove" or another pick meanwhile drops the answers under way).
import { Asker } from '../../util/ask';
import { errorText } from '../../util/format';
import type { CouponQuote } from './model';

export interface CouponView {
  /** The code row is open ("Have a code?" was clicked). */
  open: boolean;
  text: string;
  /** A check is under way: "..." on Apply. */
  checking: boolean;
  /** The quote in force, for the picked pack; null while none (or while it is checked again). */
  quote: CouponQuote | null;
  /** The code being checked again for a newly picked pack: shown in the field, not yet in force. */
  rechecking: string | null;
  error: string | null;
}

export const NO_CODE: CouponView = { open: false, text: '', checking: false, quote: null, rechecking: null, error: null };

export class CouponCheck {
  view: CouponView = NO_CODE;
  private asker = new Asker((checking) => this.set({ checking }));

  constructor(
    private pack: string,
    private check: (code: string, pack: string) => Promise<CouponQuote>,
    private changed: (v: CouponView) => void,
  ) {}

  private set(change: Partial<CouponView>): void {
    this.view = { ...this.view, ...change };
    this.changed(this.view);
  }

  setOpen(open: boolean): void {
    this.set({ open });
  }

  setText(text: string): void {
    this.set({ text });
  }

  apply(): void {
    const code = this.view.text.trim();
    if (code && !this.view.checking) this.ask(code);
  }

  /** Drops the quote and the text, and any answer under way. */
  remove(): void {
    this.asker.drop();
    this.set({ quote: null, rechecking: null, text: '', error: null });
  }

  /** Another pack was picked: a code in force (or being checked) is checked for it; else the error goes. */
  pick(pack: string): void {
    if (pack === this.pack) return;
    this.pack = pack;
    const code = this.view.quote?.code ?? this.view.rechecking;
    this.asker.drop();
    if (code) {
      this.set({ quote: null, rechecking: code, error: null });
      this.ask(code);
    } else {
      this.set({ error: null });
    }
  }

  /** The order is gone: no answer lands any more. */
  stop(): void {
    this.asker.drop();
  }

  private ask(code: string): void {
    const pack = this.pack;
    void this.asker.ask(
      () => this.check(code, pack),
      (quote) => this.set({ quote, rechecking: null, error: null }),
      (e) => this.set({ quote: null, rechecking: null, error: errorText(e) }),
    );
  }
}
