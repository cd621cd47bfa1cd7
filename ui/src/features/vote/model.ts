// The vote card's texts and rules, apart from the view: the server does all the counting, so
// everything here is reading its answer against a clock.
import { formatNumber } from '../../util/format';

export const CARD_DAYS = 7;
export const VOTE_RELOAD_MS = 20_000;

export interface VoteSite {
  name: string;
  url: string;
  voted?: boolean;
  last_vote?: string | number | null;
  next_vote?: string | number | null;
}

export interface VoteCard {
  day: number;
  streak: number;
  claimable?: boolean;
  waiting?: number;
  waiting_days?: number[] | null;
  waiting_bonus?: number;
  ready_at?: string | number | null;
  expires_at?: string | number | null;
  next_vote_at?: string | number | null;
  points?: number;
}

export interface VoteRewards {
  day_coins?: number;
  day_points?: number;
  bonus_points?: number;
  coins_icon_url?: string | null;
  day7?: { count?: number; name?: string; icon_url?: string | null } | null;
  day7_until?: string | number | null;
}

export interface VoteAnswer {
  sites?: VoteSite[];
  card: VoteCard;
  rewards?: VoteRewards;
}

/** A time as milliseconds; null when there is none or it does not read. */
export function timeOf(t: unknown): number | null {
  if (t === null || t === undefined || t === '') return null;
  const ms = typeof t === 'number' ? t : new Date(t as string).getTime();
  return Number.isFinite(ms) ? ms : null;
}

const HOUR = 3_600_000;
const MINUTE = 60_000;

/** "in 2 days", "in 1h 30m", "in 5m", "now" for a past time, "" for none. */
export function inText(t: unknown, now: number): string {
  const at = timeOf(t);
  if (at === null) return '';
  const left = at - now;
  if (left <= 0) return 'now';
  const hours = Math.floor(left / HOUR);
  const minutes = Math.floor((left % HOUR) / MINUTE);
  if (hours >= 48) return 'in ' + Math.round(hours / 24) + ' days';
  if (hours >= 1) return 'in ' + hours + 'h ' + minutes + 'm';
  return 'in ' + Math.floor(left / MINUTE) + 'm';
}

/** 1.5M, 1M, 12M, 250K, 99,999. */
export function shortNumber(n: number): string {
  if (n >= 10_000_000) return Math.floor(n / 1_000_000) + 'M';
  if (n >= 1_000_000) {
    const tenths = Math.floor(n / 100_000);
    return (tenths % 10 === 0 ? String(tenths / 10) : (tenths / 10).toFixed(1)) + 'M';
  }
  if (n >= 100_000) return Math.floor(n / 1_000) + 'K';
  return formatNumber(n);
}

/** "1 claim", "2 claims": the word after the number, singular for one only. */
export const plural = (n: number, one: string, many = one + 's') => (n === 1 ? one : many);

/**
 * The days ready to claim: walk the waiting list from its end while each entry is the next
 * one down from the streak. Days waiting from an older streak are not on this card.
 */
export function readyDays(card: VoteCard): Set<number> {
  const ready = new Set<number>();
  const waiting = card.waiting_days ?? [];
  let expect = card.streak ?? 0;
  for (let i = waiting.length - 1; i >= 0 && expect > 0; i--, expect--) {
    if (waiting[i] !== expect) break;
    ready.add(expect);
  }
  return ready;
}

export type DayState = 'ready' | 'claimed' | 'open';

export interface DayTile {
  day: number;
  state: DayState;
  next: boolean;
  /** The colour of "Day n": orange for the next day, green for claimed or ready, else muted. */
  tone: 'orange' | 'green' | 'muted';
  picture: { url: string | null; asset: string | null; unknown: boolean };
  reward: { text: string; tone: 'orange' | 'yellow' | 'muted' };
  points: string;
  /** Day 7 only, until it is ready: "Changes in ..." (empty without a time). */
  changes: string;
}

export function dayTiles(card: VoteCard, rewards: VoteRewards, now: number): DayTile[] {
  const ready = readyDays(card);
  const tiles: DayTile[] = [];
  const points = rewards.day_points ?? 0;
  for (let day = 1; day <= CARD_DAYS; day++) {
    const state: DayState = ready.has(day) ? 'ready' : day <= (card.streak ?? 0) ? 'claimed' : 'open';
    const next = day === card.day;
    const last = day === CARD_DAYS;
    const day7 = rewards.day7;
    let picture: DayTile['picture'];
    let reward: DayTile['reward'];
    if (last) {
      picture = { url: day7?.icon_url ?? null, asset: null, unknown: !day7?.icon_url };
      reward = day7?.name
        ? { text: ((day7.count ?? 1) > 1 ? shortNumber(day7.count!) + ' x ' : '') + day7.name, tone: 'orange' }
        : { text: 'Not set', tone: 'muted' };
    } else {
      picture = rewards.coins_icon_url
        ? { url: rewards.coins_icon_url, asset: null, unknown: false }
        : { url: null, asset: 'ui/coins.png', unknown: false };
      reward = { text: shortNumber(rewards.day_coins ?? 0) + ' coins', tone: 'yellow' };
    }
    tiles.push({
      day,
      state,
      next,
      tone: next ? 'orange' : state === 'open' ? 'muted' : 'green',
      picture,
      reward,
      points: '+' + points + ' vote ' + plural(points, 'point'),
      changes: last && state !== 'ready' && inText(rewards.day7_until, now) ? 'Changes ' + inText(rewards.day7_until, now) : '',
    });
  }
  return tiles;
}

/** "Streak: 3 days · vote in 1h 5m to keep it", "No streak yet". */
export function streakText(card: VoteCard, now: number): string {
  const streak = card.streak ?? 0;
  const head = streak > 0 ? 'Streak: ' + streak + ' ' + plural(streak, 'day') : 'No streak yet';
  const keep = inText(card.expires_at, now);
  return keep ? head + ' · vote ' + keep + ' to keep it' : head;
}

/** Claims waiting in game: the count the server gives, else one when the card is claimable. */
export function waitingClaims(card: VoteCard): number {
  if ((card.waiting ?? 0) > 0) return card.waiting!;
  return card.claimable ? 1 : 0;
}

export function claimsWaitingText(n: number): string {
  return n + ' ' + plural(n, 'claim') + ' waiting';
}

/** "Day 3", "Days 2 and 3", "Days 1, 2 and 3". */
export function daysText(days: number[]): string {
  if (days.length === 0) return '';
  if (days.length === 1) return 'Day ' + days[0];
  return 'Days ' + days.slice(0, -1).join(', ') + ' and ' + days[days.length - 1];
}

/** "Type ::vote in game to claim them all: Days 2 and 3 and 1 bonus round." */
export function claimHowText(card: VoteCard): string {
  const n = waitingClaims(card);
  const parts: string[] = [];
  const days = daysText(card.waiting_days ?? []);
  if (days) parts.push(days);
  const bonus = card.waiting_bonus ?? 0;
  if (bonus > 0) parts.push(bonus + ' bonus ' + plural(bonus, 'round'));
  return 'Type ::vote in game to claim ' + (n === 1 ? 'it' : 'them all') + (parts.length ? ': ' + parts.join(' and ') : '') + '.';
}

export interface SiteStatus {
  text: string;
  tone: 'green' | 'muted' | 'yellow';
  /** Voted and waiting out its timer: a tick instead of the Vote button. */
  done: boolean;
}

export function siteStatus(site: VoteSite, now: number): SiteStatus {
  const next = timeOf(site.next_vote);
  if (next !== null && next > now) return { text: 'Voted · vote again ' + inText(next, now), tone: 'green', done: true };
  if (site.voted) return { text: 'Counted this round · you can vote again', tone: 'muted', done: false };
  if (timeOf(site.last_vote) !== null) return { text: 'You can vote again now', tone: 'yellow', done: false };
  return { text: 'Not voted yet', tone: 'muted', done: false };
}

export function votedText(sites: VoteSite[]): { voted: number; total: number; label: string } {
  const voted = sites.filter((s) => s.voted).length;
  return { voted, total: sites.length, label: voted + ' of ' + sites.length + ' toplists voted this round' };
}

/** The lines under the claims in "Your rewards": what to do next, and what it gives. */
export function nextStepLines(answer: VoteAnswer, now: number): { text: string; tone: 'yellow' | 'plain' | 'muted' }[] {
  const sites = answer.sites ?? [];
  if (sites.length === 0) return [];
  const card = answer.card;
  const rewards = answer.rewards ?? {};
  const nextVote = timeOf(card.next_vote_at);
  if (sites.every((s) => s.voted) || (nextVote !== null && nextVote > now))
    return [{ text: 'All voted. Vote again ' + (inText(card.next_vote_at, now) || 'soon') + '.', tone: 'yellow' }];
  const left = sites.filter((s) => !s.voted).length;
  const toplists = left + ' more ' + plural(left, 'toplist');
  const readyAt = timeOf(card.ready_at);
  if (readyAt !== null && readyAt > now) {
    const bonus = rewards.bonus_points ?? 1;
    return [
      { text: 'Vote on ' + toplists + ' for a bonus of ' + bonus + ' vote ' + plural(bonus, 'point') + '.', tone: 'plain' },
      { text: 'Day ' + card.day + ' opens ' + inText(readyAt, now) + '.', tone: 'muted' },
    ];
  }
  const points = rewards.day_points ?? 0;
  const reward =
    card.day === CARD_DAYS ? (rewards.day7?.name ?? 'the Day 7 reward') : shortNumber(rewards.day_coins ?? 0) + ' coins';
  return [
    { text: 'Vote on ' + toplists + ' for Day ' + card.day + '.', tone: 'plain' },
    { text: 'Reward: ' + reward + ' and ' + points + ' vote ' + plural(points, 'point'), tone: 'muted' },
  ];
}

export const HOW_IT_WORKS = [
  'Vote on every toplist to earn the next day. Vote again as soon as a toplist\'s timer runs out.',
  'A new day opens 24 hours after the last. Votes before then give a bonus vote point.',
  'Rewards wait for you: type ::vote in game to claim them all.',
];
export const HOW_IT_WORKS_MUTED = 'No new day for 48 hours and the card starts again at Day 1.';
