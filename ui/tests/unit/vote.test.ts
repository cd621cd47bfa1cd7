import { describe, expect, test } from 'vitest';
import {
  claimHowText,
  dayTiles,
  inText,
  nextStepLines,
  readyDays,
  shortNumber,
  siteStatus,
  streakText,
  waitingClaims,
  type VoteAnswer,
  type VoteCard,
} from '../../src/features/vote/model';

const now = Date.parse('2026-12-14T12:00:00Z');
const H = 3_600_000;
const M = 60_000;

describe('"in" texts', () => {
  test.each([
    [null, ''],
    [now - 1, 'now'],
    [now + 50 * H, 'in 2 days'],
    [now + 48 * H, 'in 2 days'],
    [now + 83 * H, 'in 3 days'],
    [now + 47 * H + 59 * M, 'in 47h 59m'],
    [now + 90 * M, 'in 1h 30m'],
    [now + 60 * M, 'in 1h 0m'],
    [now + 59 * M + 59_000, 'in 59m'],
    [new Date(now + 5 * M).toISOString(), 'in 5m'],
    ['not a time', ''],
  ])('%s', (t, text) => expect(inText(t, now)).toBe(text));
});

test.each([
  [1_500_000, '1.5M'],
  [250_000, '250K'],
  [1_000_000, '1M'],
  [1_999_999, '1.9M'],
  [10_500_000, '10M'],
  [99_999, '99,999'],
  [100_000, '100K'],
])('short number %d', (n, text) => expect(shortNumber(n)).toBe(text));

describe('the ready-day walk', () => {
  test.each([
    ['streak 3, waiting 2 and 3', 3, [2, 3], [2, 3]],
    ['streak 3, waiting 1 and 3: stops at the gap', 3, [1, 3], [3]],
    ['waiting from an older streak', 1, [5, 6], []],
    ['no streak', 0, [1], []],
    ['no waiting list', 2, null, []],
  ])('%s', (_name, streak, waiting, ready) => {
    const card: VoteCard = { day: streak + 1, streak, waiting_days: waiting };
    expect([...readyDays(card)].sort()).toEqual(ready);
  });

  test('tiles: days 2 and 3 ready, day 1 claimed, day 4 next, day 7 with its reward', () => {
    const tiles = dayTiles(
      { day: 4, streak: 3, waiting_days: [2, 3] },
      { day_coins: 1_500_000, day_points: 1, day7: { count: 250_000, name: 'Coins', icon_url: '/x.png' }, day7_until: now + 50 * H },
      now,
    );
    expect(tiles.map((t) => t.state)).toEqual(['claimed', 'ready', 'ready', 'open', 'open', 'open', 'open']);
    expect(tiles.map((t) => t.tone)).toEqual(['green', 'green', 'green', 'orange', 'muted', 'muted', 'muted']);
    expect(tiles[0].reward.text).toBe('1.5M coins');
    expect(tiles[0].picture.asset).toBe('ui/coins.png');
    expect(tiles[0].points).toBe('+1 vote point');
    expect(tiles[6].reward).toEqual({ text: '250K x Coins', tone: 'orange' });
    expect(tiles[6].changes).toBe('Changes in 2 days');
    const unset = dayTiles({ day: 1, streak: 0 }, { day_points: 2 }, now)[6];
    expect([unset.reward.text, unset.picture.unknown, unset.points]).toEqual(['Not set', true, '+2 vote points']);
  });
});

describe('claims', () => {
  test.each([
    ['claimable with no waiting list', { day: 1, streak: 0, claimable: true }, 1, 'Type ::vote in game to claim it.'],
    ['nothing', { day: 1, streak: 0 }, 0, 'Type ::vote in game to claim them all.'],
    ['one day', { day: 2, streak: 1, waiting: 1, waiting_days: [1] }, 1, 'Type ::vote in game to claim it: Day 1.'],
    [
      'days and bonus rounds',
      { day: 4, streak: 3, waiting: 5, waiting_days: [1, 2, 3], waiting_bonus: 2 },
      5,
      'Type ::vote in game to claim them all: Days 1, 2 and 3 and 2 bonus rounds.',
    ],
  ])('%s', (_name, card, n, text) => {
    expect(waitingClaims(card as VoteCard)).toBe(n);
    expect(claimHowText(card as VoteCard)).toBe(text);
  });
});

test('streak line', () => {
  expect(streakText({ day: 1, streak: 0 }, now)).toBe('No streak yet');
  expect(streakText({ day: 2, streak: 1, expires_at: now + 90 * M }, now)).toBe('Streak: 1 day · vote in 1h 30m to keep it');
  expect(streakText({ day: 4, streak: 3 }, now)).toBe('Streak: 3 days');
});

test.each([
  ['voted, timer running', { voted: true, next_vote: now + 90 * M }, 'Voted · vote again in 1h 30m', true],
  ['counted, timer over', { voted: true, next_vote: now - 1 }, 'Counted this round · you can vote again', false],
  ['voted before', { voted: false, last_vote: now - H }, 'You can vote again now', false],
  ['never', {}, 'Not voted yet', false],
])('toplist status: %s', (_name, site, text, done) => {
  const s = siteStatus({ name: 'A', url: 'https://a', ...site }, now);
  expect([s.text, s.done]).toEqual([text, done]);
});

describe('what to do next', () => {
  const sites = (voted: boolean[]) => voted.map((v, i) => ({ name: 'S' + i, url: 'https://s', voted: v }));
  const rewards = { day_coins: 250_000, day_points: 2, bonus_points: 1, day7: { name: 'Mystery box' } };
  test.each([
    ['no toplists', { sites: [], card: { day: 1, streak: 0 } }, []],
    ['all voted', { sites: sites([true, true]), card: { day: 2, streak: 1, next_vote_at: now + 90 * M } }, ['All voted. Vote again in 1h 30m.']],
    ['all voted, no time', { sites: sites([true]), card: { day: 2, streak: 1 } }, ['All voted. Vote again soon.']],
    [
      'before the day opens',
      { sites: sites([true, false]), card: { day: 2, streak: 1, ready_at: now + 5 * M } },
      ['Vote on 1 more toplist for a bonus of 1 vote point.', 'Day 2 opens in 5m.'],
    ],
    [
      'the day is open',
      { sites: sites([false, false]), card: { day: 3, streak: 2, ready_at: now - 1 } },
      ['Vote on 2 more toplists for Day 3.', 'Reward: 250K coins and 2 vote points'],
    ],
    ['day 7', { sites: sites([false]), card: { day: 7, streak: 6 } }, ['Vote on 1 more toplist for Day 7.', 'Reward: Mystery box and 2 vote points']],
  ])('%s', (_name, answer, lines) => {
    expect(nextStepLines({ rewards, ...answer } as VoteAnswer, now).map((l) => l.text)).toEqual(lines);
  });
});
