// The two-factor panel's rules, apart from the view: what each action checks before it sends,
// how failures read, and the counted texts.
import { upperFirst } from '../../util/format';

export interface TwoFactorStatus {
  enabled: boolean;
  backup_codes_left: number;
  remembered_devices: number;
}

/** The panel's content: loading, the load failed, the server lacks it, or the status. */
export type TwoFactorLoad = 'loading' | 'error' | 'missing' | TwoFactorStatus;

export interface TwoFactorSetup {
  secret: string;
  otpauth_uri: string;
}

/** A failure as the panel shows it: a capital first letter and one full stop. */
export function sentence(text: string): string {
  const t = upperFirst(text.trim());
  return /[.!?]$/.test(t) ? t : t + '.';
}

export const plural = (n: number, word: string) => n + ' ' + word + (n === 1 ? '' : 's');

/** The secret in groups of four, as authenticator apps ask for it. */
export function groupedSecret(secret: string): string {
  return (secret.replace(/\s+/g, '').match(/.{1,4}/g) ?? []).join(' ');
}

type Checked = { error: string } | { code: string };

/** Turn on and Remember take the six digits of an authenticator app, spaces ignored. */
export function sixDigitCode(typed: string): Checked {
  const c = typed.replace(/\s+/g, '');
  return /^\d{6}$/.test(c) ? { code: c } : { error: sentence('enter the 6-digit code from your app') };
}

/** Turn off takes any code or backup code, but not nothing. */
export function turnOffCode(typed: string): Checked {
  const c = typed.trim();
  return c ? { code: c } : { error: sentence('enter a code from your app or a backup code') };
}

/** The toast after forgetting the remembered devices. */
export function forgottenText(n: number): string {
  return n === 0 ? 'No remembered devices.' : 'Forgot ' + plural(n, 'remembered device') + '.';
}
