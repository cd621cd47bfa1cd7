// The signed-in account as the server gives it: who it is and its characters.
import { countOrNull, idOrNull, isRecord, numberOrNull, recordOf, records, textOr, textOrNull, type Json } from './read';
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


/** The account record; null when it is not one or has no id and name. */
export function readAccount(v: unknown): Account | null {
  if (!isRecord(v)) return null;
  const id = idOrNull(v.id);
  const username = textOr(v.username, '', 100);
  if (id === null || !username) return null;
  return { id, username, avatar_url: textOrNull(v.avatar_url, 2000), type: textOr(v.type, '', 40) };
}

/** One character; null without a login name. */
export function readProfile(p: Json): Profile | null {
  const login = textOr(p.login_username, '', 100).trim();
  if (!login) return null;
  const out: Profile = { account_id: countOrNull(p.account_id) ?? 0, login_username: login, display_name: textOr(p.display_name, '', 100) };
  if (isRecord(p.stats)) {
    const st = p.stats;
    out.stats = {};
    const cb = countOrNull(st.combat_level);
    const total = countOrNull(st.total_level);
    if (cb !== null) out.stats.combat_level = cb;
    if (total !== null) out.stats.total_level = total;
    if (isRecord(st.skills)) out.stats.skills = recordOf(st.skills, (x) => countOrNull(x));
  }
  const donated = countOrNull(p.donated_cents);
  if (donated !== null) out.donated_cents = donated;
  return out;
}

/** The characters, each login name once. */
export function readProfiles(v: unknown): Profile[] {
  const seen = new Set<string>();
  return records(v, 100)
    .map(readProfile)
    .filter((p): p is Profile => p !== null && !seen.has(p.login_username) && !!seen.add(p.login_username));
}

export interface ProfilesAnswer {
  discord: Account | null;
  profiles: Profile[];
  /** Absent when the answer gives no usable balance. */
  tokens?: number;
  paid_tokens?: number;
}

/** The profiles answer: the account, its characters and (when given) the balance. */
export function readProfilesAnswer(a: Json): ProfilesAnswer {
  const out: ProfilesAnswer = { discord: readAccount(a.discord), profiles: readProfiles(a.profiles) };
  const tokens = numberOrNull(a.tokens);
  const paid = numberOrNull(a.paid_tokens);
  if (tokens !== null) out.tokens = tokens;
  if (paid !== null) out.paid_tokens = paid;
  return out;
}

/** The wallet answer's balances; an unusable one reads as absent. */
export function readWallet(a: Json): { tokens?: number; paid_tokens?: number } {
  const tokens = numberOrNull(a.tokens);
  const paid = numberOrNull(a.paid_tokens);
  return { ...(tokens !== null ? { tokens } : {}), ...(paid !== null ? { paid_tokens: paid } : {}) };
}
