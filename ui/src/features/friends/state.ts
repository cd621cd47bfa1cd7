import type { ChannelView, CharactersAnswer } from './model';

export interface FriendsState {
  /** The characters answer; null before it. */
  characters: CharactersAnswer | null;
  error: string | null;
  selectedId: number | null;
  /** The channel field's text. */
  field: string;
  /** The open channel's owner as asked, or null. */
  channel: string | null;
  /** What the open channel shows; null before it opens. */
  view: ChannelView | null;
}

declare module '../../state/store' {
  interface PageState {
    friends: FriendsState;
  }
}

export const FRIENDS_START: FriendsState = { characters: null, error: null, selectedId: null, field: '', channel: null, view: null };

export const friendsStart = { friends: FRIENDS_START };
