// Signing in: with a game account (sign in, register, recover) or with Discord, and what follows
// any sign-in (the session, the account load, the prompt to secure a password-only account).
import type { AccountKind } from '../../host/pageHost';
import type { Frame } from '../../frame/controller';
import { keepDeviceTrust } from '../../util/device';
import { errorText } from '../../util/format';

export class SignInActions {
  constructor(private frame: Frame) {}

  /** An account call with this computer's label, "via" and the web site's extras. */
  accountAuth(kind: AccountKind, body: Record<string, unknown>): Promise<unknown> {
    const full: Record<string, unknown> = { ...body, label: this.frame.label(), via: 'launcher' };
    const extras = window.tarnwickVisit?.exchangeExtras?.();
    if (extras && typeof extras === 'object') Object.assign(full, extras);
    return this.frame.host.accountAuth(kind, full);
  }

  /** After a game-account answer: keep the trust token, store the session, load the account. */
  async completeAccountSignIn(answer: any): Promise<void> {
    const f = this.frame;
    if (!answer || typeof answer !== 'object' || !answer.account) return;
    const account = answer.account;
    keepDeviceTrust(account.id, answer.device_trust);
    const session = await f.host.session();
    // The answer's account stands until the characters load, so a game account never shows as Discord.
    f.merge({
      session: { ...session, signedIn: true, username: account.username ?? session.username },
      account: { id: account.id, username: account.username, avatar_url: account.avatar_url ?? null, type: account.type ?? 'tarnwick' },
      signInError: null,
    });
    await f.services.loadAccount(true);
    if (answer.twofa_enabled === true) return;
    f.openDialog({
      title: 'Secure your account',
      body:
        'Your Tarn-Wick account is protected only by its password. Turn on two-factor authentication: a code from an authenticator app on your phone is then needed to log in, so a stolen password is not enough.\n\n' +
        'It takes a minute and we strongly recommend it.',
      confirm: 'Set up now',
      cancel: 'Later',
      onConfirm: () => f.navigate('/settings'),
    });
  }

  async discordSignIn(): Promise<void> {
    const f = this.frame;
    if (f.state.busy) return;
    f.merge({ busy: 'signin', signInError: null, signInUrl: null });
    try {
      await f.host.signIn((url) => f.merge({ signInUrl: url }));
      const session = await f.host.session();
      f.merge({ session: { ...session, signedIn: true } });
      await f.services.loadAccount(true);
    } catch (e) {
      f.merge({ signInError: errorText(e) });
    } finally {
      f.merge({ busy: null });
    }
  }
}
