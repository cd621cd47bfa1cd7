import { describe, expect, test } from 'vitest';
import {
  ChannelSession,
  bodyText,
  canJoin,
  channelFor,
  errorCode,
  firstChars,
  memberTooltip,
  mergeLines,
  nearBottom,
  pickCharacter,
  rankTitle,
  senderIcons,
  separatorAbove,
  writePlaceholder,
  type ChatLine,
  type MessagesAnswer,
  type Timers,
} from '../../src/features/friends/model';

const line = (id: number, text = 'line ' + id): ChatLine => ({ id, at: 0, sender: 'A', text });

describe('merging lines', () => {
  test('repeats add nothing', () => {
    const held = [line(1), line(2)];
    expect(mergeLines(held, [line(2, 'again'), line(1)])).toBe(held);
  });
  test('out-of-order lines are shown by id, and one id once', () => {
    expect(mergeLines([line(1), line(4)], [line(3), line(2), line(3)]).map((l) => l.id)).toEqual([1, 2, 3, 4]);
  });
  test('250 lines keep the last 200', () => {
    const all = Array.from({ length: 250 }, (_, i) => line(i + 1));
    const kept = mergeLines([], all);
    expect(kept).toHaveLength(200);
    expect([kept[0].id, kept[199].id]).toEqual([51, 250]);
  });
});

describe('characters and channels', () => {
  const chars = [
    { account_id: 1, name: 'Never', played: false },
    { account_id: 2, name: 'Main', played: true, last_channel: 'Zezima' },
    { account_id: 3, name: 'Alt', played: true },
  ];
  test.each([
    ['the stored one', '3', null, 3],
    ['a stored one that never played is passed over', '1', 3, 3],
    ['the page\'s chosen character', null, 3, 3],
    ['else the first that played', 'nonsense', null, 2],
  ])('%s', (_name, stored, chosen, id) => expect(pickCharacter(chars, stored, chosen)?.account_id).toBe(id));
  test('with none that played, the first; with none at all, nothing', () => {
    expect(pickCharacter([chars[0]], null, null)?.account_id).toBe(1);
    expect(pickCharacter([], null, null)).toBeNull();
  });
  test('the channel: remembered, else the last in game, else everyone\'s', () => {
    expect(channelFor(chars[1], 'Lynx', 'Tarn Wick')).toBe('Lynx');
    expect(channelFor(chars[1], null, 'Tarn Wick')).toBe('Zezima');
    expect(channelFor(chars[2], null, 'Tarn Wick')).toBe('Tarn Wick');
    expect(channelFor(chars[2], null, null)).toBeNull();
  });
  test('a character that never played can be picked but not join', () => {
    expect(canJoin(chars[0], 'Zezima')).toBe(false);
    expect(canJoin(chars[1], '  ')).toBe(false);
    expect(canJoin(chars[1], 'Zezima')).toBe(true);
    expect(bodyText({ community: 'Tarn Wick' }, chars[0], 'Zezima')).toBe('Log in with Never in game once first, then you can chat as them here.');
    expect(bodyText({ community: 'Tarn Wick' }, chars[1], null)).toBe(
      "Type the name of a channel's owner and press Join. Everyone's channel is Tarn Wick's.",
    );
    expect(bodyText({ community: 'Tarn Wick' }, chars[1], 'Zezima')).toBeNull();
  });
});

test.each([
  ['the answer\'s code', { status: 404, body: { code: 'no_channel' } }, 'no_channel'],
  ['no answer', { status: 0, body: {} }, 'game_busy'],
  ['busy', { status: 503, body: {} }, 'game_busy'],
  ['another status without a code', { status: 500, body: {} }, null],
])('error code: %s', (_name, e, code) => expect(errorCode(e)).toBe(code));

test('fields keep their first characters, counted as code points like the server counts them', () => {
  expect(firstChars('é'.repeat(81), 80)).toBe('é'.repeat(80));
  // An emoji is one character but two UTF-16 units: 80 fit, where a field's own limit stops at 40.
  expect(firstChars('🐉'.repeat(80), 80)).toBe('🐉'.repeat(80));
  expect(firstChars('🐉'.repeat(81), 80)).toBe('🐉'.repeat(80));
  expect(firstChars('Zezima', 12)).toBe('Zezima');
});

test('ranks, icons, members and the writing rules', () => {
  expect([0, 7, 127, 8].map(rankTitle)).toEqual(['Friend', 'Owner', 'Staff', '']);
  expect(senderIcons({ ...line(1), crown: 2 })).toEqual([{ sprite: '423-1', title: 'Administrator' }]);
  expect(senderIcons({ ...line(1), crown: 2, icons: [{ sprite: '9', title: 'Own' }] })).toEqual([{ sprite: '9', title: 'Own' }]);
  const members = [{ name: 'Mod', staff: true }, { name: 'Rich', donator: true }, { name: 'Other', donator: true }, { name: 'Me', launcher: true }];
  expect(members.map((_, i) => separatorAbove(members, i))).toEqual([false, true, false, true]);
  expect(memberTooltip(members[3])).toBe('Me: reading from the launcher');
  expect(writePlaceholder({ muted: true, channel: null })).toBe('You are muted.');
  expect(writePlaceholder({ muted: false, channel: { name: 'x', owner: 'x', can_talk: false } })).toBe('You are not high enough rank to talk here.');
  expect(writePlaceholder({ muted: false, channel: null })).toBe('Type a message');
  expect([nearBottom(976, 1500, 500), nearBottom(975, 1500, 500)]).toEqual([true, false]);
});

/** Timers the test runs by hand, and server calls it answers by hand. */
function rig() {
  const pending: { fn: () => void; ms: number }[] = [];
  const timers: Timers = {
    set: (fn, ms) => {
      const t = { fn, ms };
      pending.push(t);
      return t;
    },
    clear: (t) => pending.splice(pending.indexOf(t as never), 1),
  };
  const asks: { after: number; answer: (a: MessagesAnswer) => void; fail: (e: unknown) => void }[] = [];
  const left: number[] = [];
  const views: unknown[] = [];
  const calls = {
    messages: (after: number) => new Promise<MessagesAnswer>((answer, fail) => asks.push({ after, answer, fail })),
    send: async (text: string) => ({ message: { id: 3, at: 0, sender: 'Me', text } }),
    leave: () => void left.push(1),
  };
  const session = new ChannelSession('Zezima', false, calls, (v) => views.push(v), timers);
  const settle = () => new Promise((r) => setTimeout(r, 0));
  const tick = async () => {
    const t = pending.shift()!;
    expect(t.ms).toBe(2000);
    t.fn();
    await settle();
  };
  return { session, pending, asks, left, tick, settle };
}

const channel = { name: 'Zezima', owner: 'Zezima', can_talk: true, members: [] };

describe('the open channel\'s poll', () => {
  test('one poll at a time, 2 s after the last ended, after the highest id', async () => {
    const r = rig();
    r.session.start();
    r.session.start();
    expect(r.asks).toHaveLength(1);
    r.asks[0].answer({ channel, messages: [line(1), line(2)], last_id: 2, muted: false });
    await r.settle();
    expect(r.pending).toHaveLength(1);
    await r.tick();
    expect(r.asks.map((a) => a.after)).toEqual([0, 2]);
    r.asks[1].answer({ channel, messages: [line(2)], last_id: 2 });
    await r.settle();
    expect(r.session.state.lines.map((l) => l.id)).toEqual([1, 2]);
  });

  test('a 503 shows "Reconnecting... " and polling goes on; success removes the notice', async () => {
    const r = rig();
    r.session.start();
    r.asks[0].fail({ message: 'The server is busy. Try again shortly.', status: 503, body: {} });
    await r.settle();
    expect(r.session.state.notice?.text).toBe('Reconnecting... The server is busy. Try again shortly.');
    await r.tick();
    r.asks[1].answer({ channel, messages: [], last_id: 0 });
    await r.settle();
    expect(r.session.state.notice).toBeNull();
    expect(r.pending).toHaveLength(1);
  });

  test('no_channel stops the poll with its text', async () => {
    const r = rig();
    r.session.start();
    r.asks[0].fail({ message: 'Nobody of that name has a channel.', status: 404, body: { code: 'no_channel' } });
    await r.settle();
    expect(r.session.state.ended).toBe('Nobody of that name has a channel.');
    expect(r.pending).toHaveLength(0);
  });

  test('a reply after closing is dropped; closing leaves once and stops the timer', async () => {
    const r = rig();
    r.session.start();
    r.session.close();
    r.session.close();
    r.asks[0].answer({ channel, messages: [line(1)], last_id: 1 });
    await r.settle();
    expect(r.session.state.lines).toEqual([]);
    expect(r.pending).toHaveLength(0);
    expect(r.left).toEqual([1]);
  });

  test('a sent line that also comes back by the poll shows once', async () => {
    const r = rig();
    r.session.start();
    r.asks[0].answer({ channel, messages: [line(1)], last_id: 1 });
    await r.settle();
    expect(await r.session.send('  hi  ')).toBe(true);
    await r.tick();
    r.asks[1].answer({ channel, messages: [{ id: 3, at: 0, sender: 'Me', text: 'hi' }], last_id: 3 });
    await r.settle();
    expect(r.session.state.lines.map((l) => l.text)).toEqual(['line 1', 'hi']);
  });

  test('send failures: rate limit in yellow, muted marks the player muted', async () => {
    for (const [code, tone, muted] of [['rate_limited', 'yellow', false], ['muted', 'red', true]] as const) {
      const calls = {
        messages: async () => ({ channel, messages: [], last_id: 0 }),
        send: async () => Promise.reject({ message: 'No.', status: 429, body: { code } }),
        leave: () => undefined,
      };
      const s = new ChannelSession('Zezima', false, calls, () => undefined, { set: () => 0, clear: () => undefined });
      s.start();
      await new Promise((r) => setTimeout(r, 0));
      expect(await s.send('hi')).toBe(false);
      expect([s.state.notice?.tone, s.state.muted]).toEqual([tone, muted]);
    }
  });
});
