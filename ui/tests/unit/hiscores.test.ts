import { describe, expect, test } from 'vitest';
import meta from '@sampledata/hiscores-meta.json';
import {
  START,
  ageText,
  badges,
  boardIds,
  boardTitle,
  chooseBoard,
  chooseGameMode,
  chooseView,
  filterGroup,
  groupBoardSkill,
  groupModeView,
  modeParts,
  pageCount,
  podiumPlaces,
  requestFor,
  showsPodium,
} from '../../src/features/hiscores/model';

describe('boards', () => {
  test('every board id and its title', () => {
    const ids = boardIds(meta);
    expect(ids.slice(0, 3)).toEqual(['overall', 'skill:0', 'skill:1']);
    expect(ids).toContain('boss:Giant mole');
    expect(ids.slice(-8)).toEqual(['clue:all', 'clue:easy', 'clue:medium', 'clue:hard', 'clue:elite', 'clue:master', 'group:overall', 'hcgroup:overall']);
    expect(
      ['overall', 'skill:11', 'skill:99', 'boss:Giant mole', 'clue:all', 'clue:hard', 'group:skill:3', 'hcgroup:overall'].map((b) => boardTitle(b, meta)),
    ).toEqual(['Overall', 'Slayer', 'Skill', 'Giant mole', 'Clue scrolls (all)', 'Clue scrolls (hard)', 'Group Ironman groups', 'Hardcore Group Ironman groups']);
  });

  test.each([
    ['overall', 4, true],
    ['skill:3', 6, true],
    ['overall', 1, false],
    ['boss:Giant mole', 4, false],
    ['clue:all', 6, false],
  ])('group-mode view on %s with game mode %d: %s', (board, gameMode, shown) => {
    expect(groupModeView({ board, gameMode })).toBe(shown);
  });
});

describe('what a state asks for', () => {
  test.each([
    ['the start', START, { kind: 'board', board: 'overall', page: 0, gameMode: -1, xpMode: -1, group: null }],
    ['a group board', chooseBoard(START, 'group:skill:2'), { kind: 'groups', board: 'skill:2', page: 0, hardcore: false }],
    ['a hardcore group board', chooseBoard(START, 'hcgroup:overall'), { kind: 'groups', board: 'overall', page: 0, hardcore: true }],
    ['groups of a mode', chooseView(chooseGameMode(START, 6), 'groups'), { kind: 'groups', board: 'overall', page: 0, hardcore: true }],
    [
      'members of a group',
      filterGroup(chooseGameMode(START, 4), 'Frostbite'),
      { kind: 'board', board: 'overall', page: 0, gameMode: 4, xpMode: -1, group: 'Frostbite' },
    ],
    [
      'a group filter left over on a boss board is not sent',
      chooseBoard(filterGroup(chooseGameMode(START, 4), 'Frostbite'), 'boss:Giant mole'),
      { kind: 'board', board: 'boss:Giant mole', page: 0, gameMode: 4, xpMode: -1, group: null },
    ],
  ])('%s', (_name, q, request) => expect(requestFor(q)).toEqual(request));

  test('controls go back to page 0; a new game mode clears the group filter', () => {
    const filtered = { ...filterGroup(chooseGameMode(START, 4), 'Frostbite'), page: 3 };
    expect(chooseGameMode(filtered, 6)).toMatchObject({ gameMode: 6, group: null, page: 0 });
    expect(chooseView(filtered, 'groups').page).toBe(0);
    expect(groupBoardSkill(chooseBoard(START, 'hcgroup:overall'), 'skill:4').board).toBe('hcgroup:skill:4');
  });

  test('the podium: page 0 of players without a group filter', () => {
    expect(showsPodium(START)).toBe(true);
    expect(showsPodium({ ...START, page: 1 })).toBe(false);
    expect(showsPodium(filterGroup(chooseGameMode(START, 4), 'Frostbite'))).toBe(false);
    expect(showsPodium(chooseView(chooseGameMode(START, 4), 'groups'))).toBe(false);
    expect(podiumPlaces([{ rank: 1 }, { rank: 3 }]).map((r) => r.rank)).toEqual([1, 3]);
    expect(podiumPlaces([{ rank: 3 }, { rank: 2 }, { rank: 1 }]).map((r) => r.rank)).toEqual([2, 1, 3]);
  });
});

test.each([
  [26, 25, 2],
  [25, 25, 1],
  [0, 25, 1],
  [1234, 25, 50],
  [10, 0, 1],
])('%d rows at %d a page: %d pages', (total, size, pages) => expect(pageCount(total, size)).toBe(pages));

test('badges and the mode text', () => {
  const who = { name: 'Ranger', game_mode: 4, xp_mode: 1, staff: 2, group: 'Frostbite', group_rank: 2 };
  expect(badges(who, meta)).toEqual(['1301', '1313', '1320']);
  expect(badges({ name: 'Plain', game_mode: 0, xp_mode: 0, staff: 0 }, meta)).toEqual([]);
  expect(modeParts(who, meta)).toEqual([
    { kind: 'text', text: 'Group ironman · ' },
    { kind: 'group', name: 'Frostbite', text: 'Frostbite #2 · ' },
    { kind: 'xp', text: 'Realism', style: 'explorer' },
  ]);
  expect(modeParts({ name: 'Plain', game_mode: 0, xp_mode: 0 }, meta)).toEqual([{ kind: 'xp', text: 'Standard', style: null }]);
});

describe('activity ages', () => {
  const now = Date.parse('2026-12-14T12:00:00Z');
  test.each([
    [now - 59_999, 'just now'],
    [now + 5_000, 'just now'],
    [now - 60_000, '1m ago'],
    [now - 59 * 60_000, '59m ago'],
    [now - 61 * 60_000, '1h ago'],
    [now - 23.9 * 3_600_000, '23h ago'],
    [now - 24 * 3_600_000, '1d ago'],
    [now - 29.9 * 86_400_000, '29d ago'],
  ])('%d', (ts, text) => expect(ageText(ts, now)).toBe(text));
  test('30 days or more: the local date', () => {
    const ts = now - 30 * 86_400_000;
    expect(ageText(ts, now)).toBe(new Date(ts).toLocaleDateString('en-GB'));
  });
});
