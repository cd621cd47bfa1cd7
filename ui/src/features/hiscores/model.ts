// The hiscores screen's rules apart from its views: board ids and titles, which request a
// state asks, the group-mode view, the mode texts and badges, pages and the activity ages.
import { upperFirst } from '../../util/format';

export interface NamedId {
  id: number;
  name: string;
}

export interface HiscoresMeta {
  skills: (NamedId & { icon?: number | string | null })[];
  overall_icon?: number | string | null;
  bosses?: string[];
  boss_icons?: Record<string, number | string>;
  name_icons?: { staff?: Record<string, number | string>; game_mode?: Record<string, number | string>; xp_mode?: Record<string, number | string> };
  clues?: string[];
  game_modes?: NamedId[];
  xp_modes?: NamedId[];
}

/** Who a name stands for on a board: enough for the badges and the mode text. */
export interface Ranked {
  name: string;
  game_mode?: number;
  xp_mode?: number;
  staff?: number;
  group?: string | null;
  group_rank?: number | null;
}

export const GROUP_IRONMAN = 4;
export const HARDCORE_GROUP_IRONMAN = 6;
/** Filters at "all": not sent to the server. */
export const ALL = -1;

export type View = 'players' | 'groups';

export interface Query {
  board: string;
  gameMode: number;
  xpMode: number;
  page: number;
  view: View;
  group: string | null;
}

export const START: Query = { board: 'overall', gameMode: ALL, xpMode: ALL, page: 0, view: 'players', group: null };

export const isSkillLike = (board: string) => board === 'overall' || board.startsWith('skill:');
export const isGroupBoard = (board: string) => board.startsWith('group:') || board.startsWith('hcgroup:');
export const isClueBoard = (board: string) => board.startsWith('clue:');

/** Group ironman modes on a skill-like board: "Groups" can list groups instead of players. */
export function groupModeView(q: Pick<Query, 'board' | 'gameMode'>): boolean {
  return isSkillLike(q.board) && (q.gameMode === GROUP_IRONMAN || q.gameMode === HARDCORE_GROUP_IRONMAN);
}

/** Groups are listed (rather than players) on group boards and in the group-mode view's "Groups". */
export const listsGroups = (q: Query) => isGroupBoard(q.board) || (groupModeView(q) && q.view === 'groups');

export type Request =
  | { kind: 'groups'; board: string; page: number; hardcore: boolean }
  | { kind: 'board'; board: string; page: number; gameMode: number; xpMode: number; group: string | null };

/** The one request that loads what a state shows. */
export function requestFor(q: Query): Request {
  if (isGroupBoard(q.board)) {
    const hardcore = q.board.startsWith('hcgroup:');
    return { kind: 'groups', board: q.board.slice(q.board.indexOf(':') + 1), page: q.page, hardcore };
  }
  if (groupModeView(q) && q.view === 'groups')
    return { kind: 'groups', board: q.board, page: q.page, hardcore: q.gameMode === HARDCORE_GROUP_IRONMAN };
  return {
    kind: 'board',
    board: q.board,
    page: q.page,
    gameMode: q.gameMode,
    xpMode: q.xpMode,
    group: groupModeView(q) ? q.group : null,
  };
}

/** The state changes of the controls; each returns the whole next query. */
export const chooseBoard = (q: Query, board: string): Query => ({ ...q, board, page: 0 });
export const chooseGameMode = (q: Query, gameMode: number): Query => ({ ...q, gameMode, group: null, page: 0 });
export const chooseXpMode = (q: Query, xpMode: number): Query => ({ ...q, xpMode, page: 0 });
export const chooseView = (q: Query, view: View): Query => ({ ...q, view, page: 0 });
export const filterGroup = (q: Query, group: string | null): Query => ({ ...q, group, view: 'players', page: 0 });
/** On a group board the list of boards changes the board within the same prefix. */
export const groupBoardSkill = (q: Query, skillBoard: string): Query =>
  chooseBoard(q, q.board.slice(0, q.board.indexOf(':') + 1) + skillBoard);

/** Every board id the metadata offers, in the order of the board list. */
export function boardIds(meta: HiscoresMeta): string[] {
  return [
    'overall',
    ...meta.skills.map((s) => 'skill:' + s.id),
    ...(meta.bosses ?? []).map((b) => 'boss:' + b),
    'clue:all',
    ...(meta.clues ?? []).map((c) => 'clue:' + c),
    'group:overall',
    'hcgroup:overall',
  ];
}

export function clueTierName(tier: string): string {
  return tier === 'all' ? 'All tiers' : upperFirst(tier);
}

export function boardTitle(board: string, meta: HiscoresMeta | null): string {
  if (board === 'overall') return 'Overall';
  if (board.startsWith('skill:')) return meta?.skills.find((s) => String(s.id) === board.slice(6))?.name ?? 'Skill';
  if (board.startsWith('clue:')) return 'Clue scrolls (' + board.slice(5) + ')';
  if (board.startsWith('group:')) return 'Group Ironman groups';
  if (board.startsWith('hcgroup:')) return 'Hardcore Group Ironman groups';
  if (board.startsWith('boss:')) return board.slice(5);
  return board;
}

/** The last column's heading on boards that are not skill-like. */
export const scoreHeading = (board: string) => (isClueBoard(board) ? 'Completed' : 'Kills');

/** How many pages a list has: at least one. */
export function pageCount(total: number | undefined, pageSize: number | undefined): number {
  const size = pageSize && pageSize > 0 ? pageSize : 25;
  return Math.max(1, Math.ceil((total ?? 0) / size));
}

/** The sprites beside a name: staff level, game mode and xp mode, where the metadata has one. */
export function badges(who: Ranked, meta: HiscoresMeta | null): string[] {
  const icons = meta?.name_icons ?? {};
  const out: string[] = [];
  const pick = (table: Record<string, number | string> | undefined, value: number | undefined) => {
    if (value === undefined || value === null || !table) return;
    const sprite = table[String(value)];
    if (sprite !== undefined && sprite !== null && sprite !== '') out.push(String(sprite));
  };
  pick(icons.staff, who.staff);
  pick(icons.game_mode, who.game_mode);
  pick(icons.xp_mode, who.xp_mode);
  return out;
}

export type ModePart =
  | { kind: 'text'; text: string }
  | { kind: 'group'; name: string; text: string }
  | { kind: 'xp'; text: string; style: 'veteran' | 'explorer' | null };

/** "Ironman · Frostbite #2 · Realism", in parts so that the group can be a link. */
export function modeParts(who: Ranked, meta: HiscoresMeta | null): ModePart[] {
  const parts: ModePart[] = [];
  const name = (list: NamedId[] | undefined, id: number | undefined) => list?.find((m) => m.id === id)?.name ?? '';
  if (who.game_mode) parts.push({ kind: 'text', text: name(meta?.game_modes, who.game_mode) + ' · ' });
  if (who.group) parts.push({ kind: 'group', name: who.group, text: who.group + ' #' + (who.group_rank ?? '') + ' · ' });
  const xp = who.xp_mode ?? 0;
  parts.push({ kind: 'xp', text: name(meta?.xp_modes, xp), style: xp === 3 ? 'veteran' : xp === 1 ? 'explorer' : null });
  return parts;
}

/** A rank or prestige count of 0 shows as a dash. */
export const dashZero = (n: number | null | undefined, format: (n: number) => string) => (n ? format(n) : '–');

/** The podium shows on page 0 of a players board without a group filter. */
export const showsPodium = (q: Query) => q.page === 0 && !listsGroups(q) && !(groupModeView(q) && q.group);

/** The podium's places left to right: ranks 2, 1 and 3, those present. */
export function podiumPlaces<T extends { rank: number }>(rows: T[]): T[] {
  return [2, 1, 3].map((r) => rows.find((row) => row.rank === r)).filter((r): r is T => r !== undefined);
}

/** Where the first place's sparks sit: left %, top %, delay in seconds. */
export const SPARKS: [number, number, number][] = [
  [8, 20, 0],
  [88, 14, 0.6],
  [20, 62, 1.2],
  [80, 52, 0.3],
  [50, 4, 1.8],
  [4, 44, 0.9],
  [94, 36, 1.5],
];

export const livesText = (lives: number) => (lives === 1 ? '1 life' : lives + ' lives');

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

/** How long ago: "just now", "5m ago", "3h ago", "12d ago", else the local date. */
export function ageText(ts: number, now: number): string {
  const ago = now - ts;
  if (ago < MINUTE) return 'just now';
  if (ago < HOUR) return Math.floor(ago / MINUTE) + 'm ago';
  if (ago < DAY) return Math.floor(ago / HOUR) + 'h ago';
  if (ago < 30 * DAY) return Math.floor(ago / DAY) + 'd ago';
  return new Date(ts).toLocaleDateString('en-GB');
}

/** The full local date and time, the tooltip of an age. */
export const fullTime = (ts: number) => new Date(ts).toLocaleString('en-GB');
