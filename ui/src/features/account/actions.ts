// Loading the account after any sign-in and at boot: characters, balance, and the creator-code
// prompt; choosing a character.
import { endsSession } from '../../api/serverApi';
import type { Frame } from '../../frame/controller';
import { errorText, upperFirst } from '../../util/format';
import { storage } from '../../util/storage';
import type { Profile } from './state';

export const K_CREATOR = 'tarnwick.creatorAsked.';

export class AccountActions {
  /** Settles once the characters answer under way has been taken in (or has failed). */
  private charactersComing: Promise<void> | null = null;
  /** The press waiting for the characters: a newer one replaces it, so one dialog shows, not two. */
  private waiting: (() => void) | null = null;

  constructor(private frame: Frame) {}

  /**
   * Runs `then` once the characters are known: at once when no account load is under way, else
   * after its characters answer, so that a purchase pressed early sees the account's characters.
   * Only the newest of the presses waiting runs; none runs when the session is gone by then.
   */
  afterCharacters(then: () => void): void {
    const coming = this.charactersComing;
    if (!coming) {
      this.waiting = null;
      return then();
    }
    const already = this.waiting !== null;
    this.waiting = then;
    if (already) return;
    void coming.then(() => {
      const run = this.waiting;
      this.waiting = null;
      if (run && this.frame.state.session.signedIn) this.afterCharacters(run);
    });
  }

  /**
   * Characters and balance; unless told otherwise also home and the store, asked together with
   * the characters (neither needs them), and then the creator code (it needs the account).
   */
  async loadAccount(withExtras = true): Promise<void> {
    const f = this.frame;
    const asked = f.api.profiles();
    if (withExtras) {
      void f.services.loadHome();
      void f.services.loadStore();
    }
    let wallet: Promise<void> | null = null;
    let taken = () => {};
    const coming = new Promise<void>((r) => (taken = r));
    this.charactersComing = coming;
    try {
      const a = await asked;
      const profiles: Profile[] = Array.isArray(a.profiles) ? a.profiles : [];
      const wanted = [f.state.profile, f.state.session.lastProfile];
      const chosen = wanted.map((w) => profiles.find((p) => w && p.login_username === w)).find(Boolean) ?? profiles[0] ?? null;
      f.merge({
        account: a.discord ?? f.state.account,
        profiles,
        profile: chosen ? chosen.login_username : null,
        tokens: typeof a.tokens === 'number' ? a.tokens : f.state.tokens,
        paidTokens: typeof a.paid_tokens === 'number' ? a.paid_tokens : f.state.paidTokens,
      });
      // An answer without the balance: the wallet gives it, while the rest goes on.
      if (!('tokens' in a)) wallet = this.loadWallet();
    } catch (e) {
      if (endsSession(e)) {
        f.endSession();
        return;
      }
      console.error('account load failed', e);
    } finally {
      if (this.charactersComing === coming) this.charactersComing = null;
      taken();
    }
    if (withExtras && f.state.session.signedIn) void this.askCreatorCode();
    await wallet;
  }

  /** Reloads the balance alone (after purchases); `rethrow` leaves failures to the caller. */
  async loadWallet(rethrow = false): Promise<void> {
    const f = this.frame;
    try {
      const w = await f.api.wallet();
      if (w) f.merge({ tokens: w.tokens ?? f.state.tokens, paidTokens: w.paid_tokens ?? f.state.paidTokens });
    } catch (e) {
      if (rethrow) throw e;
      if (endsSession(e)) f.endSession();
    }
  }

  chooseProfile(login: string): void {
    this.frame.merge({ profile: login });
    void this.frame.host.saveLastProfile(login).catch((e) => console.error('saving the character failed', e));
  }

  async askCreatorCode(reason?: string): Promise<void> {
    const f = this.frame;
    const key = K_CREATOR + String(f.state.account?.id ?? '');
    if (!reason && storage.get(key) !== null) return;
    let answer: Record<string, any> | null;
    try {
      answer = await f.api.creatorCode();
    } catch {
      return;
    }
    if (!answer || !answer.eligible) return;
    // The reason is a sentence of its own; it gets a full stop only when it has none.
    const lead = reason ? upperFirst(reason) + (/[.!?]$/.test(reason) ? '' : '.') + '\n\n' : '';
    f.openDialog({
      title: 'Got a creator code?',
      body:
        lead +
        'Did a streamer, a video or a site send you to Tarn Wick? Enter their creator code so they get the credit. It changes nothing for you.\n\n' +
        'No code? Just skip this. You can also type ::creator <code> in game during your first two weeks.',
      input: { placeholder: 'Creator code', value: '', maxLength: 24 },
      confirm: 'Add code',
      cancel: 'Skip',
      onConfirm: (text) => {
        const code = text.trim();
        if (!code) return;
        f.api.claimCreatorCode(code).then(
          (message) => f.showToast(message),
          (e) => void this.askCreatorCode(errorText(e)),
        );
      },
    });
    storage.set(key, '1');
  }
}
