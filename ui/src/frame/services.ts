// Work one feature asks of another. A feature imports nothing from another feature's folder, so
// where it needs another's work done (the account reloaded, the store loaded, a checkout started)
// it asks the frame by name; src/features/index.tsx fills every name in with its owner's actions.
import type { PageSlot } from '../api/contentModel';
import type { TokenPack } from '../api/packsModel';
import type { Settings } from '../host/commands';

export interface FrameServices {
  // account
  /** Characters and balance; with `withExtras` also home and the store (asked with them), then the creator-code prompt. */
  loadAccount(withExtras: boolean): Promise<void>;
  /** The balance alone; a 401 ends the session, other failures are left. */
  loadWallet(): Promise<void>;
  chooseProfile(login: string): void;
  /** Runs `then` once the characters are known (at once unless an account load is under way); of several waiting only the newest runs, none if the session ended meanwhile. */
  afterCharacters(then: () => void): void;
  // home
  loadHome(): Promise<void>;
  /** A character's model (null for none), each name's answer reused for a while. */
  characterModel(login: string): Promise<unknown>;
  // store
  loadStore(): Promise<void>;
  // tokens
  /** A money checkout in a reserved tab, then the watch of its purchase. */
  startCheckout(call: () => Promise<Record<string, any>>, label: string, name: string): Promise<void>;
  /** A pack's checkout dialog for the chosen character, without a discount code. */
  checkoutPack(pack: TokenPack, payments: boolean): void;
  // market
  /** The Trading Post activity list: loaded now and every minute until hidden. */
  showActivity(): void;
  hideActivity(): void;
  // content
  /** A content page, asked once while the page lives. */
  ensurePage(slug: string): Promise<PageSlot>;
  // play
  refreshClient(): Promise<void>;
  updateClient(): Promise<void>;
  saveSettings(change: Partial<Settings>): Promise<void>;
  // launcher
  checkLauncherUpdate(autoInstall: boolean): Promise<void>;
  /** The header's and Settings' "restart": installs the update found. */
  installLauncherUpdate(): Promise<void>;
}

/** A frame without its features: every service fails by its name rather than doing nothing. */
export const UNCONNECTED: FrameServices = new Proxy({} as FrameServices, {
  get: (_none, name) => () => {
    throw new Error('no feature offers the service ' + String(name));
  },
});
