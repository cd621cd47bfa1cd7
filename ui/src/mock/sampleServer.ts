// The sample server of the mock mode: answers the page's server calls from the files in
// sampledata/ (the same files the development server serves), keeps a little state (balance,
// the signed-in account, two-factor) and refuses what the real server would refuse, with the
// same texts. Loaded only in mock mode, so its data stays out of the main bundle.
import type { HttpAnswer } from '../host/commands';
import type { SampleServer } from '../api/serverApi';
import type { AccountKind } from '../host/pageHost';

import status from '@sampledata/launcher-status.json';
import news from '@sampledata/launcher-news.json';
import featured from '@sampledata/launcher-featured.json';
import home from '@sampledata/launcher-v2-home.json';
import ui from '@sampledata/launcher-v2-ui.json';
import store from '@sampledata/launcher-v2-store.json';
import tokenPacks from '@sampledata/launcher-v2-token-packs.json';
import bonds from '@sampledata/launcher-v2-bonds.json';
import config from '@sampledata/launcher-config.json';
import profiles from '@sampledata/auth-profiles.json';
import wallet from '@sampledata/auth-v2-wallet.json';
import creatorCode from '@sampledata/auth-v2-creator-code.json';
import myShop from '@sampledata/auth-v2-my-shop.json';
import signInAnswer from '@sampledata/auth-account-sign-in.json';
import registerAnswer from '@sampledata/auth-account-register.json';
import recoverAnswer from '@sampledata/auth-account-recover.json';
import linkCode from '@sampledata/auth-link-code.json';
import twoFactorSetup from '@sampledata/auth-v2-2fa-setup.json';
import twoFactorConfirm from '@sampledata/auth-v2-2fa-confirm.json';
import { totpMatches } from './totp';

/** Sign-in rules of the sample server, for trying every path of the sign-in screen. */
export const SAMPLE_RULES = {
  /** This account asks for an authenticator code. */
  twoFactorUser: 'guard',
  /** A code that is always wrong. */
  wrongCode: '000000',
  /** A password that is always wrong. */
  wrongPassword: 'wrongpass',
  /** A name that is always taken. */
  takenName: 'taken',
};

const STATIC: Record<string, unknown> = {
  'GET /launcher/status': status,
  'GET /launcher/news': news,
  'GET /launcher/featured': featured,
  'GET /launcher/v2/home': home,
  'GET /launcher/v2/ui': ui,
  'GET /launcher/v2/store': store,
  'GET /launcher/v2/token-packs': tokenPacks,
  'GET /launcher/v2/bonds': bonds,
  'GET /launcher/config': config,
  'GET /auth/v2/my-shop': myShop,
};

const clone = <T>(v: T): T => JSON.parse(JSON.stringify(v));

export interface SampleOptions {
  /** Delay of an ordinary answer in ms. */
  delay?: number;
  sleep?: (ms: number) => Promise<void>;
}

export class SampleBackend implements SampleServer {
  private tokens = wallet.tokens;
  private paidTokens = wallet.paid_tokens;
  private account: Record<string, unknown> = clone(profiles.discord);
  private creatorAsked = false;
  /** Two-factor of the signed-in sample account: off at start, the secret of the sample file. */
  private twoFactor = { enabled: false, pending: false, backupLeft: [] as string[], devices: new Set<string>(), issued: 0 };
  private delay: number;
  private sleep: (ms: number) => Promise<void>;

  constructor(opts: SampleOptions = {}) {
    this.delay = opts.delay ?? 150;
    this.sleep = opts.sleep ?? ((ms) => new Promise((r) => setTimeout(r, ms)));
  }

  async http(method: string, path: string, body: string | null): Promise<HttpAnswer> {
    const bare = path.split('?')[0];
    const wait = bare.startsWith('/auth/v2/fc/')
      ? 120
      : /\/(buy|reveal|reroll)$/.test(bare) && method === 'POST'
        ? 300 + Math.floor(Math.random() * 100)
        : this.delay;
    await this.sleep(wait);
    const [code, answer] = await this.answer(method, bare, body ? JSON.parse(body) : {});
    return { status: code, body: JSON.stringify(answer) };
  }

  /** The core's account call, for mock mode: the answer without its session, or its error text. */
  async accountAuth(kind: AccountKind, body: Record<string, unknown>): Promise<unknown> {
    const res = await this.http('POST', '/auth/account/' + kind, JSON.stringify(body));
    const value = JSON.parse(res.body);
    if (res.status < 200 || res.status > 299)
      throw new Error(typeof value?.error === 'string' ? value.error : 'The server returned ' + res.status + '.');
    delete value.session;
    return value;
  }

  private async answer(method: string, path: string, body: any): Promise<[number, unknown]> {
    const key = method + ' ' + path;
    if (key in STATIC) return [200, clone(STATIC[key])];
    if (path.startsWith('/auth/v2/2fa/')) return this.twoFactorAnswer(key, body);
    switch (key) {
      case 'POST /auth/link-code':
        return [200, clone(linkCode)];
      case 'GET /auth/profiles':
        return [200, { ...clone(profiles), discord: clone(this.account), tokens: this.tokens, paid_tokens: this.paidTokens }];
      case 'GET /auth/v2/wallet':
        return [200, { tokens: this.tokens, paid_tokens: this.paidTokens }];
      case 'GET /auth/v2/creator-code':
        return [200, { eligible: creatorCode.eligible && !this.creatorAsked }];
      case 'POST /auth/v2/creator-code': {
        const code = String(body.code ?? '').trim();
        if (code.toLowerCase() !== 'wren') return [400, { error: 'There is no creator with that code.' }];
        this.creatorAsked = true;
        return [200, { message: 'Creator code WREN added. Thank you!' }];
      }
      case 'POST /auth/logout':
        return [200, {}];
      case 'POST /auth/account/sign-in':
        return this.signIn(body);
      case 'POST /auth/account/register':
        return this.register(body);
      case 'POST /auth/account/recover':
        return this.recover(body);
    }
    return [404, { error: 'Not found.' }];
  }

  /** The two-factor endpoints, with real time-based codes for the sample secret. */
  private async twoFactorAnswer(key: string, body: any): Promise<[number, unknown]> {
    const tf = this.twoFactor;
    const code = String(body.code ?? '').trim();
    const isTotp = async () => /^\d{6}$/.test(code) && (await totpMatches(twoFactorSetup.secret, code, Date.now()));
    const notRight: [number, unknown] = [400, { error: 'that code is not right' }];
    const trust = () => {
      const token = 'sample-device-trust-' + ++tf.issued;
      tf.devices.add(token);
      return token;
    };
    switch (key) {
      case 'GET /auth/v2/2fa/status':
        return [200, { enabled: tf.enabled, backup_codes_left: tf.backupLeft.length, remembered_devices: tf.devices.size }];
      case 'POST /auth/v2/2fa/setup':
        if (tf.enabled) return [409, { error: 'two-factor is already on' }];
        tf.pending = true;
        return [200, clone(twoFactorSetup)];
      case 'POST /auth/v2/2fa/confirm':
        if (!tf.pending) return [400, { error: 'start the setup first' }];
        if (!(await isTotp())) return notRight;
        Object.assign(tf, { enabled: true, pending: false, backupLeft: [...twoFactorConfirm.backup_codes] });
        return [200, { backup_codes: clone(twoFactorConfirm.backup_codes), device_trust: body.remember ? trust() : null }];
      case 'POST /auth/v2/2fa/remember':
        if (!tf.enabled) return [400, { error: 'two-factor is off' }];
        if (!(await isTotp())) return notRight;
        return [200, { device_trust: trust() }];
      case 'POST /auth/v2/2fa/device':
        return [200, { trusted: tf.enabled && tf.devices.has(String(body.device_trust ?? '')) }];
      case 'POST /auth/v2/2fa/forget-devices': {
        const forgotten = tf.devices.size;
        tf.devices.clear();
        return [200, { forgotten }];
      }
      case 'POST /auth/v2/2fa/disable': {
        if (!tf.enabled) return [400, { error: 'two-factor is off' }];
        const backup = tf.backupLeft.indexOf(code.toLowerCase());
        if (backup >= 0) tf.backupLeft.splice(backup, 1);
        else if (!(await isTotp())) return notRight;
        Object.assign(tf, { enabled: false, backupLeft: [] });
        tf.devices.clear();
        return [200, {}];
      }
    }
    return [404, { error: 'Not found.' }];
  }

  private signedIn(template: Record<string, any>, username: string): [number, unknown] {
    const answer = clone(template);
    answer.account.username = username;
    this.account = clone(answer.account);
    return [200, answer];
  }

  private signIn(body: any): [number, unknown] {
    const username = String(body.username ?? '').trim();
    if (!username || !body.password) return [400, { error: 'Enter your username and password.' }];
    if (body.password === SAMPLE_RULES.wrongPassword) return [400, { error: 'Wrong username or password.' }];
    if (username.toLowerCase() === SAMPLE_RULES.twoFactorUser) {
      if (body.code === undefined) return [200, { twofa_required: true }];
      if (!/^\d{6}$/.test(body.code) || body.code === SAMPLE_RULES.wrongCode)
        return [400, { error: 'That code is not right. Try the newest one from your app.' }];
      const [s, answer] = this.signedIn(signInAnswer, username);
      Object.assign(answer as object, {
        twofa_enabled: true,
        device_trust: body.remember ? 'sample-device-trust-' + String((answer as any).account.id) : null,
      });
      return [s, answer];
    }
    return this.signedIn(signInAnswer, username);
  }

  private register(body: any): [number, unknown] {
    const username = String(body.username ?? '').trim();
    if (!/^[A-Za-z0-9 ]{3,12}$/.test(username))
      return [400, { error: 'Usernames are 3 to 12 letters, numbers or spaces.' }];
    if (username.toLowerCase() === SAMPLE_RULES.takenName) return [400, { error: 'That username is taken.' }];
    if (String(body.password ?? '').length < 8) return [400, { error: 'Passwords must be at least 8 characters long.' }];
    return this.signedIn(registerAnswer, username);
  }

  private recover(body: any): [number, unknown] {
    const username = String(body.username ?? '').trim();
    const code = String(body.recovery_code ?? '').trim().toUpperCase();
    if (!registerAnswer.recovery_codes.includes(code))
      return [400, { error: 'That recovery code is not right for this account.' }];
    if (String(body.password ?? '').length < 8) return [400, { error: 'Passwords must be at least 8 characters long.' }];
    return this.signedIn(recoverAnswer, username);
  }
}
