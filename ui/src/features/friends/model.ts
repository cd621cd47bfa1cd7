// The friends chat apart from its views: which character and channel open, the error codes,
// merging lines, and one open channel's poll as a small state machine with injected timers.
import { Poll } from '../../util/poll';

export interface ChatCharacter {
  account_id: number;
  name: string;
  played?: boolean;
  last_channel?: string | null;
  muted?: boolean;
}

export interface CharactersAnswer {
  community?: string | null;
  max_length?: number;
  characters?: ChatCharacter[];
}

export interface ChatIcon {
  sprite: string | number;
  title?: string;
}

export interface ChatLine {
  id: number;
  at: number;
  sender: string;
  crown?: number;
  text: string;
  launcher?: boolean;
  icons?: ChatIcon[];
}

export interface ChatMember {
  name: string;
  rank?: number;
  launcher?: boolean;
  staff?: boolean;
  donator?: boolean;
  icons?: ChatIcon[];
}

export interface ChannelInfo {
  name: string;
  owner: string;
  can_talk?: boolean;
  members?: ChatMember[];
}

export interface MessagesAnswer {
  channel?: ChannelInfo;
  messages?: ChatLine[];
  last_id?: number;
  muted?: boolean;
}

/** A failed call as the server client reports it: its status and the parsed answer. */
export interface CallError {
  message?: string;
  status?: number;
  body?: Record<string, unknown>;
}

export const POLL_MS = 2_000;
export const KEEP_LINES = 200;
/** The log follows new lines unless the player scrolled further up than this. */
export const STICK_PX = 24;
export const CHANNEL_MAX = 12;

/** The text cut to its first `most` characters (code points), as the server counts them: a
 *  field's own limit counts UTF-16 units and would stop 80 emoji at 40. */
export function firstChars(text: string, most: number): string {
  const chars = [...text];
  return chars.length > most ? chars.slice(0, most).join('') : text;
}

export const ACCOUNT_KEY = 'fc.account';
export const channelKey = (accountId: number) => 'fc.channel.' + accountId;

export const LAUNCHER_MARK = { sprite: '423-54', title: 'Reading from the launcher' };

const RANKS: Record<number, string> = {
  0: 'Friend',
  1: 'Recruit',
  2: 'Corporal',
  3: 'Sergeant',
  4: 'Lieutenant',
  5: 'Captain',
  6: 'General',
  7: 'Owner',
  127: 'Staff',
};
export const rankTitle = (rank: number | undefined) => (rank === undefined ? '' : (RANKS[rank] ?? ''));

/** The code of a failed call: the answer's own, else "game_busy" when the game could not answer. */
export function errorCode(e: unknown): string | null {
  const err = (e ?? {}) as CallError;
  const code = err.body?.code;
  if (typeof code === 'string' && code) return code;
  if (err.status === 0 || err.status === 503) return 'game_busy';
  return null;
}

/** Passing codes keep the poll going; any other code ends it for the open channel. */
export const isPassing = (code: string | null) => code === null || code === 'game_busy' || code === 'rate_limited';

const messageOf = (e: unknown) =>
  typeof e === 'string' ? e : typeof (e as CallError)?.message === 'string' ? (e as CallError).message! : String(e);

/** Lines held plus new ones: ids already held add nothing, order is by id, the last 200 stay. */
export function mergeLines(held: ChatLine[], incoming: ChatLine[], keep = KEEP_LINES): ChatLine[] {
  const seen = new Set(held.map((l) => l.id));
  const added = incoming.filter((l) => {
    if (seen.has(l.id)) return false;
    seen.add(l.id);
    return true;
  });
  if (added.length === 0) return held;
  const all = [...held, ...added].sort((a, b) => a.id - b.id);
  return all.length > keep ? all.slice(all.length - keep) : all;
}

/**
 * The character the screen opens with: among those that have played, the last one used, else
 * the page's chosen character, else the first; with none that played, the first of all.
 */
export function pickCharacter(chars: ChatCharacter[], stored: string | null, chosenId: number | null): ChatCharacter | null {
  const played = chars.filter((c) => c.played);
  return (
    played.find((c) => String(c.account_id) === stored) ??
    played.find((c) => c.account_id === chosenId) ??
    played[0] ??
    chars[0] ??
    null
  );
}

/** The channel a character opens: its remembered one, else its last in game, else everyone's. */
export function channelFor(c: ChatCharacter, stored: string | null, community: string | null | undefined): string | null {
  return stored || c.last_channel || community || null;
}

/** Same channel: names compare without case. */
export const sameChannel = (a: string | null, b: string | null) => (a ?? '').toLowerCase() === (b ?? '').toLowerCase();

/** What the body shows instead of a channel, or null when a channel is open. */
export function bodyText(
  answer: CharactersAnswer | null,
  selected: ChatCharacter | null,
  channel: string | null,
): string | null {
  if (!answer) return 'Loading your characters...';
  if (!selected) return 'You need a character first: make one in game, in the lobby after Play Now.';
  if (!selected.played) return 'Log in with ' + selected.name + ' in game once first, then you can chat as them here.';
  if (!channel)
    return "Type the name of a channel's owner and press Join. Everyone's channel is " + (answer.community ?? '') + "'s.";
  return null;
}

export const characterLabel = (c: ChatCharacter) => c.name + (c.played ? '' : ' (never played)');
export const canJoin = (c: ChatCharacter | null, field: string) => !!c?.played && field.trim() !== '';

const two = (n: number) => String(n).padStart(2, '0');
/** "[14:05]": the local time of a line. */
export const lineTime = (at: number) => {
  const d = new Date(at);
  return '[' + two(d.getHours()) + ':' + two(d.getMinutes()) + ']';
};

/** A sender's icons: its own, else its crown's. */
export function senderIcons(line: ChatLine): ChatIcon[] {
  if (line.icons && line.icons.length) return line.icons;
  if (line.crown === 1) return [{ sprite: '423-0', title: 'Moderator' }];
  if (line.crown === 2) return [{ sprite: '423-1', title: 'Administrator' }];
  return [];
}

/** Members fall in groups (staff, donators, everyone else); a line separates two groups. */
const memberGroup = (m: ChatMember) => (m.staff ? 0 : m.donator ? 1 : 2);
export const separatorAbove = (members: ChatMember[], i: number) => i > 0 && memberGroup(members[i]) !== memberGroup(members[i - 1]);
export const memberTooltip = (m: ChatMember) => m.name + (m.launcher ? ': reading from the launcher' : ': in game');

export const nearBottom = (scrollTop: number, scrollHeight: number, clientHeight: number) =>
  scrollHeight - scrollTop - clientHeight <= STICK_PX;

export interface Notice {
  text: string;
  tone: 'yellow' | 'red';
  /** A "Reconnecting" notice goes when a poll succeeds again; a send failure's stays. */
  reconnecting: boolean;
}

export interface ChannelView {
  owner: string;
  channel: ChannelInfo | null;
  lines: ChatLine[];
  lastId: number;
  muted: boolean;
  notice: Notice | null;
  /** A final failure: its text; the poll has stopped. */
  ended: string | null;
  sending: boolean;
}

export function writePlaceholder(v: Pick<ChannelView, 'muted' | 'channel'>): string {
  if (v.muted) return 'You are muted.';
  if (v.channel && v.channel.can_talk === false) return 'You are not high enough rank to talk here.';
  return 'Type a message';
}

export const canWrite = (v: Pick<ChannelView, 'muted' | 'channel' | 'ended'>) =>
  !v.muted && !v.ended && !!v.channel && v.channel.can_talk !== false;

export const canSend = (v: ChannelView, text: string) => canWrite(v) && !v.sending && text.trim() !== '';

/** The line under the form: the notice, else the muted warning. */
export function underForm(v: ChannelView): { text: string; tone: 'yellow' | 'red' } | null {
  if (v.notice) return { text: v.notice.text, tone: v.notice.tone };
  if (v.muted) return { text: "You are muted and can't talk right now.", tone: 'red' };
  return null;
}

export interface Timers {
  set(fn: () => void, ms: number): unknown;
  clear(handle: unknown): void;
}

export const realTimers: Timers = {
  set: (fn, ms) => setTimeout(fn, ms),
  clear: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
};

export interface ChannelCalls {
  messages(after: number): Promise<MessagesAnswer>;
  send(text: string): Promise<{ message?: ChatLine }>;
  leave(): Promise<unknown> | void;
}

/**
 * One open channel of one character. At most one poll is outstanding; the next starts
 * POLL_MS after the last one ended; after close() nothing is polled and late replies are
 * dropped. A failure that is not passing ends the poll (`ended`). Sends may overlap a poll:
 * lines merge by id, so one that comes both ways shows once.
 */
export class ChannelSession {
  private view: ChannelView;
  private closed = false;
  private poll: Poll<MessagesAnswer>;

  constructor(
    owner: string,
    muted: boolean,
    private calls: ChannelCalls,
    private onChange: (v: ChannelView) => void,
    timers: Timers = realTimers,
  ) {
    this.view = { owner, channel: null, lines: [], lastId: 0, muted, notice: null, ended: null, sending: false };
    this.poll = new Poll({
      timers: { setTimeout: (fn, ms) => timers.set(fn, ms), clearTimeout: (h) => timers.clear(h) },
      every: POLL_MS,
      load: () => this.calls.messages(this.view.lastId),
      apply: (answer) => this.took(answer),
      fail: (failure) => this.failed(failure),
    });
  }

  get state(): ChannelView {
    return this.view;
  }

  get isClosed(): boolean {
    return this.closed;
  }

  /** Open and still polling: neither closed nor ended by a failure. */
  get isLive(): boolean {
    return !this.closed && this.view.ended === null;
  }

  start(): void {
    if (!this.closed) this.poll.start();
  }

  /** Stops polling and leaves the channel; the outcome of leaving does not matter. */
  close(): void {
    if (this.closed) return;
    this.closed = true;
    this.poll.stop();
    try {
      void Promise.resolve(this.calls.leave()).catch(() => undefined);
    } catch {
      /* leaving is best effort */
    }
  }

  private update(change: Partial<ChannelView>): void {
    this.view = { ...this.view, ...change };
    this.onChange(this.view);
  }

  private took(answer: MessagesAnswer): void {
    const lastId = Math.max(this.view.lastId, answer.last_id ?? 0, ...(answer.messages ?? []).map((l) => l.id));
    this.update({
      lastId,
      channel: answer.channel ?? this.view.channel,
      muted: answer.muted ?? this.view.muted,
      lines: mergeLines(this.view.lines, answer.messages ?? []),
      notice: this.view.notice?.reconnecting ? null : this.view.notice,
    });
  }

  /** A failed poll: a passing one shows "Reconnecting..." and polling goes on; any other ends it. */
  private failed(failure: unknown): boolean {
    const code = errorCode(failure);
    if (!isPassing(code)) {
      this.update({ ended: messageOf(failure), notice: null, muted: code === 'muted' || this.view.muted });
      return false;
    }
    this.update({ notice: { text: 'Reconnecting... ' + messageOf(failure), tone: 'yellow', reconnecting: true } });
    return true;
  }

  /** Sends the trimmed text; true when it went out. The view empties its field on true. */
  async send(text: string): Promise<boolean> {
    const trimmed = text.trim();
    if (this.closed || !canSend(this.view, trimmed)) return false;
    this.update({ sending: true });
    try {
      const answer = await this.calls.send(trimmed);
      if (this.closed) return false;
      this.update({ sending: false, notice: null, lines: answer.message ? mergeLines(this.view.lines, [answer.message]) : this.view.lines });
      return true;
    } catch (e) {
      if (this.closed) return false;
      const code = errorCode(e);
      this.update({
        sending: false,
        notice: { text: messageOf(e), tone: code === 'rate_limited' ? 'yellow' : 'red', reconnecting: false },
        muted: code === 'muted' || this.view.muted,
      });
      return false;
    }
  }
}
