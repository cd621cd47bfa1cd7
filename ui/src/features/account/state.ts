// The signed-in account's fields of the page state; its records are the server's (api/accountModel.ts).
import type { Account, Profile } from '../../api/accountModel';

export type { Account, Profile };

declare module '../../state/store' {
  interface PageState {
    account: Account | null;
    profiles: Profile[];
    /** The `login_username` of the chosen character. */
    profile: string | null;
    tokens: number | null;
    paidTokens: number | null;
  }
}

export const accountStart = { account: null, profiles: [], profile: null, tokens: null, paidTokens: null };
