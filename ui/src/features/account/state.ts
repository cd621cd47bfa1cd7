// The signed-in account: who it is, its characters, the chosen one and the token balance.
export interface Account {
  id: string | number;
  username: string;
  avatar_url: string | null;
  /** "tarnwick" for a game account, else a Discord account. */
  type: string;
}

export interface Profile {
  account_id: number;
  login_username: string;
  display_name: string;
  stats?: { combat_level?: number; total_level?: number; skills?: Record<string, number> };
  donated_cents?: number;
}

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
