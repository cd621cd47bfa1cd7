// A failure while drawing stays with its piece: a wiki block or a home piece is left out (and
// logged), a screen shows its failure text, and the frame and the other screens go on working.
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { App } from '../../src/App';
import { FrameContext } from '../../src/frame/context';
import { Boundary } from '../../src/frame/Boundary';
import { pageOn, type Answer } from './homeKit';

let root: HTMLElement;
let errors: unknown[][];

beforeEach(() => {
  root = document.createElement('div');
  document.body.appendChild(root);
  errors = [];
  vi.spyOn(console, 'error').mockImplementation((...a: unknown[]) => void errors.push(a));
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  render(null, root);
  root.remove();
  vi.restoreAllMocks();
});

const settle = () => act(async () => void (await new Promise((r) => setTimeout(r, 0))));
const logged = (prefix: string) => errors.filter((e) => e[0] === prefix).map((e) => e.slice(1).join(' '));

async function app(answers: Record<string, Answer>, route: string) {
  const page = pageOn({ 'GET /launcher/status': [200, { players: 3 }], ...answers });
  page.frame.merge({ booted: true, route, session: { signedIn: true, username: 'Wren', avatarUrl: null, lastProfile: null } });
  await act(() => render(<FrameContext.Provider value={page.frame}><App /></FrameContext.Provider>, root));
  await settle();
  await settle();
  return page;
}

async function go(page: { frame: { navigate(r: string): void } }, route: string) {
  await act(() => page.frame.navigate(route));
  await settle();
  await settle();
}

const LONE = '\uD800';

const wikiMain = {
  title: 'Wiki',
  content: { rows: [{ id: 'r', columns: [{ blocks: [{ id: 'h', type: 'heading', text: 'Welcome' }, { id: 't', type: 'text', text: 'Hello there.' }] }] }] },
};

const wikiArticle = (blocks: unknown[]) => ({ title: 'Goblins', content: { rows: [{ id: 'r', columns: [{ blocks }] }] } });

test.each([
  ['a button whose page target holds a lone surrogate', { id: 'b', type: 'button', style: 'stone', label: 'Broken link', target: { type: 'page', value: 'x' + LONE } }],
  ['a picture whose sprite address holds a lone surrogate', { id: 'i', type: 'image', alt: 'Broken picture', source: { kind: 'sprite', value: LONE + 'y' } }],
  ['a picture whose upload holds a lone surrogate', { id: 'i', type: 'image', alt: 'Broken picture', source: { kind: 'upload', value: 'z' + LONE } }],
])('a wiki article with %s draws its other blocks, and the other screens work', async (_, bad) => {
  const page = await app(
    {
      'GET /launcher/v2/pages/wiki': [200, wikiMain],
      'GET /launcher/v2/pages/wiki-goblins': [200, wikiArticle([{ id: 'h1', type: 'heading', text: 'Where they live' }, { id: 'p', type: 'text', text: 'Goblins live in caves.' }, bad])],
    },
    '/page/wiki-goblins',
  );
  expect(root.querySelector('[data-view="article"]')).not.toBeNull();
  expect(root.textContent).toContain('Goblins live in caves.');
  // The address reads as well formed, so the block itself draws.
  expect(root.textContent).toContain((bad as { label?: string; alt?: string }).label ?? (bad as { alt?: string }).alt);
  expect(errors).toEqual([]);
  await go(page, '/news');
  expect(root.querySelector('[data-screen="news"]:not([data-failed])')?.textContent).toContain('Latest updates');
  await go(page, '/page/wiki');
  expect(root.textContent).toContain('Hello there.');
});

test('a trade without an item name beside the item-picture service leaves the home screen drawn', async () => {
  const trade = { obj: 4151, quantity: 1, price: 5, seller: 'a', buyer: 'b', traded_at: 1, side: 'buy' };
  await app(
    {
      'GET /launcher/config': [200, { item_picture_url: 'https://pictures.example/' }],
      'GET /launcher/trading-post/recent': [200, { trades: [{ ...trade, item: null }, { ...trade, item: 'Rune scimitar' }, { ...trade, item: 'Lone ' + LONE }] }],
    },
    '/home',
  );
  expect(root.querySelector('[data-screen="home"]')).not.toBeNull();
  expect(root.querySelector('.home-event')).not.toBeNull();
  const rows = [...root.querySelectorAll('.tp-activity li')].map((li) => li.textContent);
  expect(rows.some((r) => r?.includes('Rune scimitar'))).toBe(true);
  expect(root.querySelector('.item-picture img[alt="Rune scimitar"]')?.getAttribute('src')).toBe('https://pictures.example/Rune_scimitar.png');
  // Read at the edge, the trades draw whole: no piece was left out.
  expect(rows).toHaveLength(3);
  expect(logged('home piece left out:')).toEqual([]);
});

test('a screen that throws shows its failure text; the navigation, another screen and coming back work', async () => {
  const page = pageOn({ 'GET /launcher/status': [200, { players: 3 }], 'GET /launcher/news': [200, { news: [] }] });
  let broken = true;
  const { SCREENS } = await import('../../src/features/index');
  const real = SCREENS!.vote;
  SCREENS!.vote = () => {
    if (broken) throw new Error('vote exploded');
    return <section class="screen" data-screen="vote">Vote drawn</section>;
  };
  try {
    page.frame.merge({ booted: true, route: '/vote', session: { signedIn: true, username: 'Wren', avatarUrl: null, lastProfile: null } });
    await act(() => render(<FrameContext.Provider value={page.frame}><App /></FrameContext.Provider>, root));
    await settle();
    expect(root.querySelector('[data-screen="vote"][data-failed]')?.textContent).toContain('This screen could not be shown.');
    expect(root.querySelector('.navbar')).not.toBeNull();
    expect(logged('screen failed:')).toEqual(['vote vote exploded']);
    await go(page, '/news');
    expect(root.querySelector('[data-screen="news"]')).not.toBeNull();
    broken = false;
    await go(page, '/vote');
    expect(root.querySelector('[data-screen="vote"]')?.textContent).toBe('Vote drawn');
    // "Try again" draws the same route again.
    broken = true;
    await go(page, '/news');
    await go(page, '/vote');
    broken = false;
    const retry = [...root.querySelectorAll('button')].find((b) => b.textContent === 'Try again')!;
    await act(() => retry.click());
    expect(root.querySelector('[data-screen="vote"]')?.textContent).toBe('Vote drawn');
  } finally {
    SCREENS!.vote = real;
  }
});

test('a boundary draws its piece again when its input changes, and only then', async () => {
  let fail = true;
  const Piece = ({ n }: { n: number }) => {
    if (fail) throw new Error('piece ' + n);
    return <b>piece {n}</b>;
  };
  const show = (input: unknown, n: number) =>
    act(() =>
      render(
        <Boundary name="test" input={input}>
          <Piece n={n} />
        </Boundary>,
        root,
      ),
    );
  await show(['a', 1], 1);
  expect(root.innerHTML).toBe('');
  fail = false;
  await show(['a', 1], 2);
  expect(root.innerHTML).toBe('');
  await show(['b', 1], 3);
  expect(root.innerHTML).toBe('<b>piece 3</b>');
  expect(logged('page piece failed:')).toEqual(['test piece 1']);
});

test('a content page whose answer holds no block reads as not available, under its title', async () => {
  await app({ 'GET /launcher/v2/pages/empty': [200, { title: 'Empty', content: { rows: [{ id: 'r', columns: [{ blocks: [null, 7] }] }] } }] }, '/page/empty');
  expect(root.querySelector('.page-title')?.textContent).toBe('Empty');
  expect(root.querySelector('.cp-missing')?.textContent).toContain('This page is not available right now.');
});
