// This computer towards the server: the device-trust record kept for two-factor sign-in, and the
// label the computer is named by. The one place that reads or writes "tarnwick.deviceTrust".
import { storage } from './storage';

export const K_DEVICE_TRUST = 'tarnwick.deviceTrust';

export interface DeviceTrust {
  owner: string;
  token: string;
}

export function readDeviceTrust(): DeviceTrust | null {
  try {
    const v = JSON.parse(storage.get(K_DEVICE_TRUST) ?? 'null');
    return v && typeof v.token === 'string' ? { owner: String(v.owner ?? ''), token: v.token } : null;
  } catch {
    return null;
  }
}

/** Keeps a token the server issued for this account; an empty or missing one changes nothing. */
export function keepDeviceTrust(owner: string | number | null | undefined, token: unknown): void {
  if (typeof token === 'string' && token) storage.set(K_DEVICE_TRUST, JSON.stringify({ owner: String(owner ?? ''), token }));
}

export function forgetDeviceTrust(): void {
  storage.remove(K_DEVICE_TRUST);
}

/** The token sign-in sends: the stored one whoever owns it (the server judges it there). */
export function deviceTrustForSignIn(): string | null {
  return readDeviceTrust()?.token ?? null;
}

/** The stored token when it belongs to this account (the two-factor panel's rule). */
export function deviceTrustOf(accountId: string | number | null | undefined): string | null {
  const t = readDeviceTrust();
  return t && accountId !== null && accountId !== undefined && t.owner === String(accountId) ? t.token : null;
}

/** The token Play may send: only this account's, or any while no account is known yet. */
export function deviceTrustForPlay(accountId: string | number | null | undefined): string | undefined {
  const t = readDeviceTrust();
  if (!t) return undefined;
  if (accountId === null || accountId === undefined || t.owner === String(accountId)) return t.token;
  return undefined;
}

/** The computer's name towards the server, from the browser engine's user agent. */
export function computerLabel(ua: string, inLauncher: boolean): string {
  let os = 'Unknown system';
  if (/Windows/.test(ua)) os = 'Windows';
  else if (/Mac OS X|Macintosh/.test(ua)) os = /iPhone|iPad/.test(ua) ? 'iOS' : 'Mac';
  else if (/Android/.test(ua)) os = 'Android';
  else if (/Linux/.test(ua)) os = 'Linux';
  if (inLauncher) return os + ', desktop launcher';
  const browser = /Edg\//.test(ua)
    ? 'Edge'
    : /Firefox\//.test(ua)
      ? 'Firefox'
      : /Chrome\//.test(ua)
        ? 'Chrome'
        : /Safari\//.test(ua)
          ? 'Safari'
          : 'browser';
  return os + ', ' + browser;
}
