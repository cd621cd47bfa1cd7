// The wiki as a person sees it, against a stand-in command channel serving the sample pages:
// every move empties the search box and ends the full results, also a move to the route shown.
import { afterEach, expect, test } from 'vitest';
import { render } from 'preact';
import { act } from 'preact/test-utils';
import pages from '@sampledata/pages.json';
import type { Page } from '../../src/page';
import { usePageState } from '../../src/frame/context';
import { WikiScreen } from '../../src/features/wiki/WikiScreen';
import { screenOf } from '../../src/util/routes';
import { FakeBridge, SIGNED_IN_BOOT } from './fakeBridge';
import { drawPage, settle } from './screenKit';

let root: HTMLElement;
afterEach(() => {
  render(null, root);
  root.remove();
});

function Routed() {
  const s = usePageState();
  return <WikiScreen screen={screenOf(s.route)} />;
}

async function show(route: string) {
  const bridge = new FakeBridge({
    ...SIGNED_IN_BOOT,
    api_request: ({ path }: { path: string }) => {
      const slug = /^\/launcher\/v2\/pages\/(.+)$/.exec(path)?.[1];
      const found = slug ? (pages as Record<string, unknown>)[slug] : undefined;
      if (found) return { status: 200, body: JSON.stringify(found) };
      return slug ? { status: 404, body: '{"error":"This page does not exist."}' } : { status: 200, body: '{"profiles":[]}' };
    },
  });
  let hash = '#' + route;
  let page: Page;
  ({ page, root } = await drawPage(bridge, <Routed />, {
    setHash: (r) => void (hash = '#' + r),
    getHash: () => hash,
    before: (page) => page.frame.navigate(route),
  }));
  return page;
}

const box = () => root.querySelector<HTMLInputElement>('.wk-search input')!;
const view = () => root.querySelector('article')?.getAttribute('data-view');
async function click(el: HTMLElement) {
  await act(() => el.click());
  await settle();
}
const link = (scope: string, label: string) => [...root.querySelectorAll<HTMLElement>(scope + ' a')].find((a) => a.textContent === label)!;

async function type(text: string) {
  await act(() => {
    box().focus();
    box().value = text;
    box().dispatchEvent(new Event('input', { bubbles: true }));
  });
  await settle();
}

async function fullSearch(text: string) {
  await type(text);
  await act(() => void box().dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })));
  await settle();
  expect(view()).toBe('results');
}

test('the full results end when a result, "Main page" or the logo leads to the route already shown', async () => {
  await show('/page/wiki-dragons');
  expect(view()).toBe('article');
  await fullSearch('dragon');
  const result = [...root.querySelectorAll<HTMLElement>('.wk-results > li > a')].find((a) => a.getAttribute('href') === '#/page/wiki-dragons')!;
  await click(result);
  expect(view()).toBe('article');

  await click(link('.wk-side', 'Main page'));
  expect(view()).toBe('main');
  for (const move of [() => link('.wk-side', 'Main page'), () => root.querySelector<HTMLElement>('.wk-logo')!]) {
    await fullSearch('dragon');
    await click(move());
    expect(view()).toBe('main');
  }
});

test('a move from the side column empties the search box', async () => {
  await show('/page/wiki');
  await type('frost');
  expect(box().value).toBe('frost');
  await click(link('.wk-side', 'Dragons'));
  expect(view()).toBe('article');
  expect(box().value).toBe('');
  // Also when the move leads to the page already shown.
  await type('frost');
  await click(link('.wk-side', 'Dragons'));
  expect(box().value).toBe('');
});
