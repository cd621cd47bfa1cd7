// The answers of the vote card, the hiscores and the friends chat, read by shape (see read.ts):
// the views get the keys they know with values of the right kind, and nothing else.
import { countOrNull, isRecord, readShape, type Json, type Shape } from './read';

const VOTE: Shape = {
  sites: [{ name: 'text', url: 'text', voted: 'bool', last_vote: 'time', next_vote: 'time' }],
  card: {
    day: 'count',
    streak: 'count',
    claimable: 'bool',
    waiting: 'count',
    waiting_days: 'nums',
    waiting_bonus: 'num',
    ready_at: 'time',
    expires_at: 'time',
    next_vote_at: 'time',
    points: 'num',
  },
  rewards: {
    day_coins: 'num',
    day_points: 'num',
    bonus_points: 'num',
    coins_icon_url: 'text',
    day7: { count: 'count', name: 'text', icon_url: 'text' },
    day7_until: 'time',
  },
};

/** The vote answer; null without a card. The card's day is 1 to 7, its streak at least 0. */
export function readVote(a: Json): Json | null {
  const v = readShape(VOTE, a);
  if (!isRecord(v.card)) return null;
  const card = v.card;
  card.day = Math.min(7, Math.max(1, countOrNull(card.day) ?? 1));
  card.streak = countOrNull(card.streak) ?? 0;
  return v;
}

// ---- hiscores ----

const ICONS: Shape = { '*': 'id' };
const NAMED: Shape = { id: 'num', name: 'text' };

const META: Shape = {
  skills: [{ id: 'num', name: 'text', icon: 'id' }],
  overall_icon: 'id',
  bosses: 'texts',
  boss_icons: ICONS,
  name_icons: { staff: ICONS, game_mode: ICONS, xp_mode: ICONS },
  clues: 'texts',
  game_modes: [NAMED],
  xp_modes: [NAMED],
};

/** Who a name stands for, as boards, groups and members list them. */
const RANKED: Shape = {
  rank: 'count',
  name: 'text',
  game_mode: 'num',
  xp_mode: 'num',
  staff: 'num',
  group: 'text',
  group_rank: 'num',
  prestiges: 'count',
  level: 'num',
  xp: 'num',
  score: 'num',
  kills: 'num',
  hardcore: 'bool',
  lives: 'count',
  members: 'count',
};
const ROW: Shape = { ...RANKED, member_list: [RANKED] };
const TOTALS: Shape = { rank: 'count', level: 'num', xp: 'num', prestiges: 'count' };
const SKILL: Shape = { id: 'num', name: 'text', rank: 'count', level: 'num', xp: 'num', prestiges: 'count' };

const BOARD: Shape = { board: 'text', page: 'count', rows: [ROW], total: 'count', page_size: 'count' };
const PLAYER: Shape = {
  ...RANKED,
  overall: TOTALS,
  skills: [SKILL],
  bosses: [{ name: 'text', rank: 'count', kills: 'num' }],
  clues: [{ tier: 'text', rank: 'count', count: 'num' }],
};
const GROUP: Shape = { name: 'text', groups: 'count', hardcore: 'bool', lives: 'count', overall: TOTALS, members: [RANKED], skills: [SKILL] };
const ACTIVITY: Shape = { now: 'num', rows: [{ ts: 'time', text: 'text', item_id: 'count' }] };

const named = (r: Json) => typeof r.name === 'string' && r.name.trim() !== '';
const withName = (list: unknown) => (Array.isArray(list) ? (list as Json[]).filter(named) : list);

/** The hiscores metadata: skills with an id and a name (the list is always there). */
export function readHiscoresMeta(a: Json): Json {
  const m = readShape(META, a);
  m.skills = ((m.skills as Json[] | undefined) ?? []).filter((s) => typeof s.id === 'number' && named(s));
  return m;
}

/** A board or group list: rows without a name are left out, as are names in a row's member list without one. */
export function readBoard(a: Json): Json {
  const b = readShape(BOARD, a);
  const rows = (withName(b.rows) as Json[] | undefined) ?? [];
  for (const r of rows) if (r.member_list) r.member_list = withName(r.member_list);
  b.rows = rows;
  return b;
}

/** A player or a group looked up; null without a name. */
export function readLookup(kind: 'player' | 'group', a: Json): Json | null {
  const v = readShape(kind === 'player' ? PLAYER : GROUP, a);
  if (!named(v)) return null;
  if (v.members) v.members = withName(v.members);
  if (v.bosses) v.bosses = withName(v.bosses);
  if (v.skills) v.skills = (v.skills as Json[]).filter((s) => typeof s.id === 'number');
  if (v.clues) v.clues = (v.clues as Json[]).filter((c) => typeof c.tier === 'string');
  return v;
}

export const readHiscoresActivity = (a: Json): Json => {
  const v = readShape(ACTIVITY, a);
  v.rows = ((v.rows as Json[] | undefined) ?? []).filter((r) => typeof r.text === 'string');
  return v;
};

// ---- the friends chat ----

const ICON: Shape = { sprite: 'id', title: 'text' };
const LINE: Shape = { id: 'num', at: 'num', sender: 'text', crown: 'num', text: 'text', launcher: 'bool', icons: [ICON] };
const MEMBER: Shape = { name: 'text', rank: 'num', launcher: 'bool', staff: 'bool', donator: 'bool', icons: [ICON] };
const CHARACTERS: Shape = {
  community: 'text',
  max_length: 'count',
  characters: [{ account_id: 'count', name: 'text', played: 'bool', last_channel: 'text', muted: 'bool' }],
};
const MESSAGES: Shape = {
  channel: { name: 'text', owner: 'text', can_talk: 'bool', members: [MEMBER] },
  messages: [LINE],
  last_id: 'num',
  muted: 'bool',
};

const isLine = (l: Json) => typeof l.id === 'number' && typeof l.text === 'string';
const withIcons = (x: Json) => {
  if (x.icons) x.icons = (x.icons as Json[]).filter((i) => i.sprite !== undefined);
  return x;
};

/** The chat's characters: each with an account id and a name. */
export function readChatCharacters(a: Json): Json {
  const v = readShape(CHARACTERS, a);
  if (v.characters) v.characters = (v.characters as Json[]).filter((c) => typeof c.account_id === 'number' && named(c));
  return v;
}

/** A poll of a channel: lines with an id and a text; a channel without name and owner is left out. */
export function readChatMessages(a: Json): Json {
  const v = readShape(MESSAGES, a);
  if (v.messages) v.messages = (v.messages as Json[]).filter(isLine).map(withIcons);
  const ch = v.channel as Json | undefined;
  if (ch && (typeof ch.name !== 'string' || typeof ch.owner !== 'string')) delete v.channel;
  else if (ch?.members) ch.members = (ch.members as Json[]).filter(named).map(withIcons);
  return v;
}

/** A send's answer: the line it added, when it is one. */
export function readChatSend(a: Json): Json {
  const line = readShape({ message: LINE }, a).message as Json | undefined;
  return line && isLine(line) ? { message: withIcons(line) } : {};
}
