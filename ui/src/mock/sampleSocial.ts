// The hiscores boards and the friends chat of the sample server, worked out from the sample
// files exactly as the development server does (devserver/social_routes.cpp, devserver/chat.cpp):
// the two must give the same answers, which ui/tests/unit/sampledata.test.ts checks.
import hiscoresMeta from '@sampledata/hiscores-meta.json';
import hiscoresBoard from '@sampledata/hiscores-board.json';
import hiscoresGroups from '@sampledata/hiscores-groups.json';
import fcCharacters from '@sampledata/fc-characters.json';
import fcMessages from '@sampledata/fc-messages.json';
import fcRules from '@sampledata/fc-rules.json';

type Json = Record<string, any>;
type Answer = [number, unknown];

interface Player {
  name: string;
  game_mode: number;
  xp_mode: number;
  staff: number;
  group: string | null;
  skills: number[][];
  prestiges: Record<string, number>;
  bosses: Record<string, number>;
  clues: Record<string, number>;
}

const players = hiscoresBoard.players as unknown as Player[];
const clone = <T>(v: T): T => JSON.parse(JSON.stringify(v));

type Kind = { kind: 'overall' | 'skill' | 'boss' | 'clue' | 'unknown'; skill: number; key: string };

function boardKind(board: string): Kind {
  if (board === 'overall') return { kind: 'overall', skill: 0, key: '' };
  if (board.startsWith('skill:')) {
    const at = hiscoresMeta.skills.findIndex((s) => String(s.id) === board.slice(6));
    if (at >= 0) return { kind: 'skill', skill: at, key: '' };
  } else if (board.startsWith('boss:')) {
    if (hiscoresMeta.bosses.includes(board.slice(5))) return { kind: 'boss', skill: 0, key: board.slice(5) };
  } else if (board.startsWith('clue:')) {
    const tier = board.slice(5);
    if (tier === 'all' || hiscoresMeta.clues.includes(tier)) return { kind: 'clue', skill: 0, key: tier };
  }
  return { kind: 'unknown', skill: 0, key: '' };
}

interface Stat {
  prestiges: number;
  level: number;
  xp: number;
}

function skillStat(p: Player, k: Kind): Stat {
  const s = { prestiges: 0, level: 0, xp: 0 };
  p.skills.forEach(([level, xp], i) => {
    if (k.kind === 'skill' && i !== k.skill) return;
    s.level += level;
    s.xp += xp;
    s.prestiges += p.prestiges[String(i)] ?? 0;
  });
  return s;
}

function score(p: Player, k: Kind): number {
  if (k.kind === 'boss') return p.bosses[k.key] ?? 0;
  return Object.entries(p.clues).reduce((n, [tier, count]) => (k.key === 'all' || tier === k.key ? n + count : n), 0);
}

const ahead = (a: Stat, b: Stat) => (a.prestiges !== b.prestiges ? a.prestiges > b.prestiges : a.xp > b.xp);
const byRank = (a: Stat, b: Stat) => (ahead(a, b) ? -1 : ahead(b, a) ? 1 : 0);
const OVERALL: Kind = { kind: 'overall', skill: 0, key: '' };

function groupRank(who: Player): number {
  if (!who.group) return 0;
  const mine = skillStat(who, OVERALL);
  return 1 + players.filter((p) => p.group === who.group && p.name !== who.name && ahead(skillStat(p, OVERALL), mine)).length;
}

/** A page number or filter as the server reads one: leading digits, else 0. */
const number = (text: string) => parseInt(text, 10) || 0;
const pageOf = (query: URLSearchParams) => Math.max(0, number(query.get('page') ?? ''));
const filterOf = (query: URLSearchParams, key: string) => ((query.get(key) ?? '') === '' ? -1 : number(query.get(key)!));

function slice<T>(ranked: T[], page: number, size: number): T[] {
  return page >= Math.ceil(ranked.length / size) ? [] : ranked.slice(page * size, page * size + size);
}

export function hiscoresBoardAnswer(query: URLSearchParams): Answer {
  const board = query.get('board') ?? '';
  const page = pageOf(query);
  const gameMode = filterOf(query, 'game_mode');
  const xpMode = filterOf(query, 'xp_mode');
  const group = (query.get('group') ?? '').toLowerCase();
  const size = Math.max(1, hiscoresBoard.page_size ?? 25);
  const k = boardKind(board);
  const skillLike = k.kind === 'overall' || k.kind === 'skill';
  const ranked =
    k.kind === 'unknown'
      ? []
      : players
          .filter((p) => (gameMode < 0 || p.game_mode === gameMode) && (xpMode < 0 || p.xp_mode === xpMode))
          .filter((p) => !group || (p.group ?? '').toLowerCase() === group)
          .map((p) => ({ p, s: skillLike ? skillStat(p, k) : { prestiges: 0, level: 0, xp: 0 }, score: skillLike ? 0 : score(p, k) }))
          .filter((e) => skillLike || e.score !== 0)
          .sort((a, b) => (skillLike ? byRank(a.s, b.s) : b.score - a.score));
  const rows = slice(ranked, page, size).map((e) => {
    const rank = ranked.indexOf(e) + 1;
    const inGroup = groupRank(e.p);
    return {
      rank,
      name: e.p.name,
      game_mode: e.p.game_mode,
      xp_mode: e.p.xp_mode,
      staff: e.p.staff,
      group: e.p.group,
      group_rank: inGroup || null,
      prestiges: skillLike ? e.s.prestiges : null,
      level: skillLike ? e.s.level : null,
      xp: skillLike ? e.s.xp : null,
      score: skillLike ? null : e.score,
    };
  });
  return [200, { board, total: ranked.length, page, page_size: size, rows }];
}

export function hiscoresGroupsAnswer(query: URLSearchParams): Answer {
  const board = query.get('board') ?? '';
  const page = pageOf(query);
  const hardcore = query.get('hardcore') === '1';
  const size = Math.max(1, hiscoresGroups.page_size ?? 25);
  const k = boardKind(board);
  const ranked =
    k.kind === 'overall' || k.kind === 'skill'
      ? hiscoresGroups.groups
          .filter((g) => (g.hardcore ?? false) === hardcore)
          .map((g) => {
            const members = players.filter((p) => p.group === g.name);
            const s = { prestiges: 0, level: 0, xp: 0 };
            for (const p of members) {
              const m = skillStat(p, k);
              s.prestiges += m.prestiges;
              s.level += m.level;
              s.xp += m.xp;
            }
            return { g, s, members: members.map((p) => ({ name: p.name, game_mode: p.game_mode, xp_mode: p.xp_mode, staff: p.staff })) };
          })
          .sort((a, b) => byRank(a.s, b.s))
      : [];
  const rows = slice(ranked, page, size).map((e) => ({
    rank: ranked.indexOf(e) + 1,
    name: e.g.name,
    members: e.members.length,
    member_list: e.members,
    hardcore,
    lives: e.g.lives ?? 0,
    prestiges: e.s.prestiges,
    level: e.s.level,
    xp: e.s.xp,
  }));
  return [200, { board, total: ranked.length, page, page_size: size, rows }];
}

// Names and messages are limited in characters (code points), as the page counts them, not in bytes.
const characters = (s: string) => [...s].length;
const refuse = (status: number, error: string, code: string): Answer => [status, { error, code }];

/** What the chat needs of the sample server: the signed-in account's characters. */
export interface ChatAccount {
  characters(): Json[];
}

interface Channel {
  name: string;
  lines: Json[];
  readers: { accountId: number; name: string; seen: number }[];
}

/** The friends chat, shared by every account as on the server. */
export class SampleChat {
  private channels = new Map<string, Channel>();
  private muted = new Map<number, boolean>();
  private sent = new Map<number, number[]>();
  private nextLineId = 1;

  constructor(
    private account: ChatAccount,
    private now: () => number = Date.now,
  ) {}

  private owner(asked: string): string | null {
    const key = asked.toLowerCase();
    if (key === fcCharacters.community.toLowerCase()) return fcCharacters.community;
    const player = players.find((p) => p.name.toLowerCase() === key);
    if (player) return player.name;
    return this.account.characters().find((c) => String(c.display_name).toLowerCase() === key)?.display_name ?? null;
  }

  private speaker(id: number | null): { accountId: number; name: string } | Answer {
    const chars = this.account.characters();
    const at = chars.findIndex((c) => id !== null && c.account_id === id);
    if (at < 0) return refuse(403, 'That character is not yours.', 'not_yours');
    if (at < fcCharacters.characters.length && fcCharacters.characters[at].played === false)
      return refuse(403, 'Log in to the game with this character first.', 'never_played');
    return { accountId: id!, name: chars[at].display_name };
  }

  private channel(owner: string): Channel {
    const key = owner.toLowerCase();
    let c = this.channels.get(key);
    if (!c) {
      c = { name: owner, lines: [], readers: [] };
      if (key === fcCharacters.community.toLowerCase()) for (const m of fcMessages.messages) this.append(c, clone(m));
      this.channels.set(key, c);
    }
    return c;
  }

  private append(c: Channel, line: Json): Json {
    line.id = this.nextLineId++;
    c.lines.push(line);
    return line;
  }

  /** Each sample channel has its own members in game: the community's are those of the messages
   *  sample, the others' are listed by owner in the rules; any other channel has none. */
  private sampleMembers(c: Channel): Json[] {
    if (c.name.toLowerCase() === fcCharacters.community.toLowerCase()) return clone(fcMessages.channel.members);
    const listed = Object.entries((fcRules as Json).members ?? {}).find(([owner]) => owner.toLowerCase() === c.name.toLowerCase());
    return listed && Array.isArray(listed[1]) ? clone(listed[1]) : [];
  }

  private canTalk(c: Channel, who: string): boolean {
    if (who.toLowerCase() === c.name.toLowerCase()) return true;
    return ((fcRules.talk_rank as Record<string, number>)[c.name] ?? -1) < 0;
  }

  characters(): Json {
    const answer = clone(fcCharacters) as Json;
    const chars = this.account.characters();
    answer.characters.forEach((c: Json, i: number) => {
      if (i >= chars.length) return;
      Object.assign(c, { account_id: chars[i].account_id, name: chars[i].display_name });
      if (this.muted.has(c.account_id)) c.muted = this.muted.get(c.account_id);
    });
    return answer;
  }

  messages(query: URLSearchParams, intOf: (text: string) => number | null): Answer {
    const asked = (query.get('channel') ?? '').trim();
    if (!asked || characters(asked) > 12) return refuse(400, "Enter a channel owner's name.", 'bad_channel');
    const who = this.speaker(intOf(query.get('account_id') ?? ''));
    if (Array.isArray(who)) return who;
    const name = this.owner(asked);
    if (!name) return refuse(404, 'Nobody called ' + asked + ' has a channel.', 'no_channel');
    const after = Math.max(0, parseInt(query.get('after') ?? '', 10) || 0);
    const now = this.now();
    const c = this.channel(name);
    c.readers = c.readers.filter((r) => r.accountId !== who.accountId && now - r.seen <= fcRules.reader_timeout_ms);
    c.readers.push({ accountId: who.accountId, name: who.name, seen: now });
    const answer = clone(fcMessages) as Json;
    Object.assign(answer.channel, { name: c.name, owner: c.name, can_talk: this.canTalk(c, who.name), members: this.sampleMembers(c) });
    for (const r of c.readers) {
      if (answer.channel.members.some((m: Json) => String(m.name).toLowerCase() === r.name.toLowerCase())) continue;
      const rank = r.name.toLowerCase() === c.name.toLowerCase() ? 7 : -1;
      answer.channel.members.push({ name: r.name, rank, launcher: true, staff: false, donator: false, icons: [] });
    }
    answer.messages = c.lines.filter((l) => l.id > after).map(clone);
    answer.last_id = Math.max(after, ...c.lines.map((l) => l.id));
    answer.muted = this.muted.get(who.accountId) ?? false;
    return [200, answer];
  }

  send(body: Json, id: number | null): Answer {
    const who = this.speaker(id);
    if (Array.isArray(who)) return who;
    const text = (typeof body.text === 'string' ? body.text : '').trim();
    const asked = (typeof body.channel === 'string' ? body.channel : '').trim();
    const max = fcCharacters.max_length ?? 80;
    if (!asked) return refuse(400, 'Join a channel first.', 'bad_channel');
    const name = this.owner(asked);
    if (!name) return refuse(404, 'Nobody called ' + asked + ' has a channel.', 'no_channel');
    const c = this.channel(name);
    if (this.muted.get(who.accountId)) return refuse(403, 'You are muted.', 'muted');
    if (!this.canTalk(c, who.name)) return refuse(403, 'You are not high enough rank to talk here.', 'rank');
    if (!text) return refuse(400, 'Type a message first.', 'empty');
    if (characters(text) > max) return refuse(400, 'Messages are at most ' + max + ' characters.', 'too_long');
    const now = this.now();
    const sent = (this.sent.get(who.accountId) ?? []).filter((t) => now - t < fcRules.rate_limit.per_ms);
    if (sent.length >= fcRules.rate_limit.lines)
      return refuse(429, 'You are sending messages too quickly. Wait a moment.', 'rate_limited');
    this.sent.set(who.accountId, [...sent, now]);
    const line = this.append(c, { id: 0, at: now, sender: who.name, crown: 0, text, launcher: true, icons: [] });
    return [200, { message: clone(line) }];
  }

  leave(body: Json, id: number | null): Answer {
    if (id === null || !this.account.characters().some((c) => c.account_id === id))
      return refuse(403, 'That character is not yours.', 'not_yours');
    const name = this.owner((typeof body.channel === 'string' ? body.channel : '').trim());
    if (name) {
      const c = this.channel(name);
      c.readers = c.readers.filter((r) => r.accountId !== id);
    }
    return [200, {}];
  }
}
