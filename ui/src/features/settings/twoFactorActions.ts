// The two-factor calls of the settings screen, with the device-trust record they keep.
import type { Frame } from '../../frame/controller';
import { deviceTrustOf, forgetDeviceTrust, keepDeviceTrust } from '../../util/device';
import type { TwoFactorLoad, TwoFactorSetup, TwoFactorStatus } from './twoFactorModel';

export class TwoFactorActions {
  constructor(private frame: Frame) {}

  private get accountId() {
    return this.frame.state.account?.id;
  }

  /** The status and whether this computer is trusted (a failed trust check counts as not). */
  async load(): Promise<{ load: TwoFactorLoad; trusted: boolean }> {
    const api = this.frame.api;
    let status: TwoFactorStatus | null;
    try {
      status = (await api.twoFactorStatus()) as TwoFactorStatus | null;
    } catch {
      return { load: 'error', trusted: false };
    }
    if (!status) return { load: 'missing', trusted: false };
    let trusted = false;
    const token = status.enabled ? deviceTrustOf(this.accountId) : null;
    if (token) {
      try {
        trusted = (await api.twoFactorDevice(token)).trusted === true;
      } catch {
        trusted = false;
      }
    }
    return { load: status, trusted };
  }

  async setup(): Promise<TwoFactorSetup> {
    const a = await this.frame.api.twoFactorSetup();
    return { secret: String(a.secret ?? ''), otpauth_uri: String(a.otpauth_uri ?? '') };
  }

  /** Turns two-factor on; gives the backup codes to show. */
  async turnOn(code: string, remember: boolean): Promise<string[]> {
    const r = await this.frame.api.twoFactorConfirm(code, remember, this.frame.label());
    keepDeviceTrust(this.accountId, r.deviceTrust);
    return r.backupCodes;
  }

  async turnOff(code: string): Promise<void> {
    await this.frame.api.twoFactorDisable(code);
    forgetDeviceTrust();
  }

  async remember(code: string): Promise<void> {
    const a = await this.frame.api.twoFactorRemember(code, this.frame.label());
    keepDeviceTrust(this.accountId, a.device_trust);
  }

  /** Forgets every remembered device; gives how many. */
  async forget(): Promise<number> {
    const n = await this.frame.api.twoFactorForget();
    forgetDeviceTrust();
    return n;
  }
}
