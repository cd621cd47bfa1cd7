// The signed-in account as the server gives it: who it is and its characters.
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

