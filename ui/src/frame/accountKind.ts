// Whether the signed-in player uses a game account or Discord, from the first frame on.
import type { PageState } from '../state/store';

/**
 * The account record says so once the characters loaded. Before that (or when that load fails)
 * the stored session does: a game-account sign-in is recorded without an avatar (an empty
 * text), a Discord one with its avatar's address.
 */
export function isGameAccount(s: Pick<PageState, 'account' | 'session'>): boolean {
  if (s.account) return s.account.type === 'tarnwick';
  return s.session.signedIn && s.session.avatarUrl === '';
}
