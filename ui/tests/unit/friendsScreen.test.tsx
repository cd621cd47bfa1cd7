// The friends chat as a person sees it, against a stand-in command channel and timers the test
// runs by hand: the open channel's poll, other players' text, and switching characters.
import { afterEach, expect, test } from 'vitest';
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { FriendsScreen } from '../../src/features/friends/FriendsScreen';
import { FakeBridge, ManualTimers, SIGNED_IN_BOOT } from './fakeBridge';
import { drawPage, settle } from './screenKit';

let root: HTMLElement;
afterEach(() => {
  render(null, root);
  root.remove();
  localStorage.clear();
});

const CHARACTERS = {
  community: 'Tarn Wick',
  max_length: 80,
  characters: [
    { account_id: 1, name: 'Wren', played: true, last_channel: null, muted: false },
    { account_id: 2, name: 'Wren Iron', played: false, last_channel: null, muted: false },
  ],
};
const line = (id: number, text: string) => ({ id, at: 0, sender: 'Ash', crown: 0, text, launcher: false, icons: [] });

type Reply = { status: number; body: unknown };

async function show(messages?: () => Reply) {
  const asked: { method: string; path: string; body: any }[] = [];
  const bridge = new FakeBridge({
    ...SIGNED_IN_BOOT,
    api_request: ({ method, path, body }: { method: string; path: string; body: string | null }) => {
      asked.push({ method, path, body: body ? JSON.parse(body) : null });
      const bare = path.split('?')[0];
      if (messages && bare === '/auth/v2/fc/messages') {
        const r = messages();
        return { status: r.status, body: JSON.stringify(r.body) };
      }
      const answer =
        bare === '/auth/v2/fc/characters'
          ? CHARACTERS
          : bare === '/auth/v2/fc/messages'
            ? { channel: { name: 'Tarn Wick', owner: 'Tarn Wick', can_talk: true, members: [] }, messages: [line(7, '<b>bold?</b>'), line(3, 'first')], last_id: 7, muted: false }
            : bare === '/launcher/status'
              ? { players: 1 }
              : {};
      return { status: 200, body: JSON.stringify(answer) };
    },
  });
  const timers = new ManualTimers();
  ({ root } = await drawPage(bridge, <FriendsScreen />, { timers }));
  return { asked, timers };
}

const polls = (asked: { path: string }[]) => asked.filter((a) => a.path.startsWith('/auth/v2/fc/messages')).map((a) => a.path);

test('the open channel polls every 2 s after the highest id, and shows other players\' text as text', async () => {
  const { asked, timers } = await show();
  expect(root.textContent).toContain('Talking in: Tarn Wick');
  const lines = [...root.querySelectorAll('.fc-line')].map((l) => l.textContent);
  expect(lines).toEqual([expect.stringContaining('Ash: first'), expect.stringContaining('Ash: <b>bold?</b>')]);
  expect(root.querySelector('.fc-log b')).toBeNull();
  expect(polls(asked)).toEqual(['/auth/v2/fc/messages?account_id=1&channel=Tarn%20Wick&after=0']);
  await act(async () => timers.fire(2000));
  await settle();
  expect(polls(asked)[1]).toBe('/auth/v2/fc/messages?account_id=1&channel=Tarn%20Wick&after=7');
  expect(localStorage.getItem('fc.account')).toBe('1');
});

test('picking a character that never played leaves the channel, stops the poll and offers no Join', async () => {
  const { asked, timers } = await show();
  const select = root.querySelector('select') as HTMLSelectElement;
  expect([...select.options].map((o) => o.textContent)).toEqual(['Wren', 'Wren Iron (never played)']);
  await act(async () => {
    select.value = '2';
    select.dispatchEvent(new Event('change'));
  });
  await settle();
  expect(asked.filter((a) => a.method === 'POST')).toEqual([{ method: 'POST', path: '/auth/v2/fc/leave', body: { account_id: 1, channel: 'Tarn Wick' } }]);
  expect(root.textContent).toContain('Log in with Wren Iron in game once first, then you can chat as them here.');
  const join = [...root.querySelectorAll('button')].find((b) => b.textContent === 'Join')!;
  expect(join.disabled).toBe(true);
  await act(async () => timers.fire(2000));
  expect(polls(asked)).toHaveLength(1);
});

test('after a failure that ends the channel, "Join" with the same name opens it again', async () => {
  const replies: Reply[] = [
    { status: 404, body: { error: 'Nobody called Tarn Wick has a channel.', code: 'no_channel' } },
    { status: 200, body: { channel: { name: 'Tarn Wick', owner: 'Tarn Wick', can_talk: true, members: [] }, messages: [line(9, 'back')], last_id: 9 } },
  ];
  const { asked } = await show(() => replies.shift() ?? { status: 200, body: { messages: [] } });
  expect(root.textContent).toContain('Nobody called Tarn Wick has a channel.');
  const join = [...root.querySelectorAll('button')].find((b) => b.textContent === 'Join')!;
  expect(join.disabled).toBe(false);
  await act(async () => join.click());
  await settle();
  expect(polls(asked)).toHaveLength(2);
  expect(root.textContent).not.toContain('Nobody called');
  expect([...root.querySelectorAll('.fc-line')].map((l) => l.textContent)).toEqual([expect.stringContaining('Ash: back')]);
});
