// The friends chat: the characters, the chosen one and its channel, and the one open channel's
// session (its poll on the frame's timers). Closing a channel always leaves it on the server.
import type { Frame } from '../../frame/controller';
import { Asker } from '../../util/ask';
import { errorText } from '../../util/format';
import { storage } from '../../util/storage';
import {
  ACCOUNT_KEY,
  ChannelSession,
  canJoin,
  channelFor,
  channelKey,
  pickCharacter,
  sameChannel,
  type CharactersAnswer,
  type ChatCharacter,
} from './model';
import { FRIENDS_START, type FriendsState } from './state';

export class FriendsActions {
  private session: ChannelSession | null = null;
  private characters = new Asker();

  constructor(private frame: Frame) {}

  private get s(): FriendsState {
    return this.frame.state.friends;
  }

  private set(change: Partial<FriendsState>): void {
    this.frame.merge({ friends: { ...this.s, ...change } });
  }

  private character(id: number | null): ChatCharacter | null {
    return this.s.characters?.characters?.find((c) => c.account_id === id) ?? null;
  }

  /** Entering the screen (and a change of the signed-in state): the characters, then the one to use. */
  enter(): void {
    this.close();
    this.frame.merge({ friends: FRIENDS_START });
    if (!this.frame.state.session.signedIn) return;
    void this.characters.ask(
      () => this.frame.api.fcCharacters() as Promise<CharactersAnswer>,
      (got) => {
        this.set({ characters: got });
        const st = this.frame.state;
        const chosen = st.profiles.find((p) => p.login_username === st.profile)?.account_id ?? null;
        this.select(pickCharacter(got.characters ?? [], storage.get(ACCOUNT_KEY), chosen)?.account_id ?? null);
      },
      (e) => this.set({ error: errorText(e) }),
    );
  }

  /** Leaving the screen, sign-out and a session's end: the open channel closes. */
  leaveScreen(): void {
    this.characters.drop();
    this.close();
  }

  /** A character from "Talk as": remembered, and its channel opens. */
  select(id: number | null): void {
    const c = this.character(id);
    this.close();
    if (!c) return this.set({ selectedId: null, channel: null, view: null });
    storage.set(ACCOUNT_KEY, String(c.account_id));
    const channel = channelFor(c, storage.get(channelKey(c.account_id)), this.s.characters?.community);
    this.set({ selectedId: c.account_id, field: channel ?? '' });
    if (c.played && channel) this.open(c, channel);
    else this.set({ channel, view: null });
  }

  setField(field: string): void {
    this.set({ field });
  }

  /** Join: the trimmed field becomes the character's channel. */
  join(): void {
    const c = this.character(this.s.selectedId);
    if (!c || !canJoin(c, this.s.field)) return;
    const name = this.s.field.trim();
    storage.set(channelKey(c.account_id), name);
    // The channel open already stays; one a failure ended is opened afresh.
    if (this.session?.isLive && sameChannel(this.s.channel, name)) return;
    this.close();
    this.open(c, name);
  }

  /** "Leave" and "Choose another channel". */
  closeChannel(): void {
    this.close();
    this.set({ channel: null, view: null });
  }

  send(text: string): Promise<boolean> {
    return this.session ? this.session.send(text) : Promise.resolve(false);
  }

  private open(c: ChatCharacter, owner: string): void {
    const api = this.frame.api;
    // The open channel's poll only refreshes the messages shown: it holds while the window is hidden.
    const timers = this.frame.screenTimers;
    const id = c.account_id;
    const session = new ChannelSession(
      owner,
      !!c.muted,
      {
        messages: (after) => api.fcMessages(id, owner, after),
        send: (t) => api.fcSend(id, owner, t),
        leave: () => api.fcLeave(id, owner),
      },
      (view) => this.session === session && this.set({ view }),
      { set: (fn, ms) => timers.setTimeout(fn, ms), clear: (h) => timers.clearTimeout(h) },
    );
    this.session = session;
    this.set({ channel: owner, view: session.state });
    session.start();
  }

  private close(): void {
    this.session?.close();
    this.session = null;
  }
}
