// The dialog as a person sees it: rendered into a scratch element, driven by clicks and keys.
import { afterEach, expect, test } from 'vitest';
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { launcherHost } from '../../src/host/launcherHost';
import { Page } from '../../src/page';
import { FrameContext } from '../../src/frame/context';
import { DialogView } from '../../src/frame/DialogView';
import type { Dialog } from '../../src/state/store';
import { FakeBridge, ManualTimers } from './fakeBridge';

let root: HTMLElement;

async function show(d: Dialog) {
  const page = new Page({ host: launcherHost(new FakeBridge({})), timers: new ManualTimers(), setHash: () => {}, getHash: () => '' });
  root = document.createElement('div');
  document.body.appendChild(root);
  await act(() => {
    render(
      <FrameContext.Provider value={page.frame}>
        <DialogView />
      </FrameContext.Provider>,
      root,
    );
  });
  await act(async () => {
    page.frame.openDialog(d);
    await Promise.resolve();
  });
  return page;
}

const buttons = () => [...root.querySelectorAll('button')].map((b) => [b.textContent, b.className]);
const settle = () => act(async () => void (await Promise.resolve()));

afterEach(() => {
  render(null, root);
  root.remove();
});

test('input: focused, Enter confirms with the text, default length 12', async () => {
  const seen: unknown[] = [];
  await show({ title: 'Name', body: 'Type', input: { placeholder: 'p' }, onConfirm: (t, p) => seen.push([t, p]) });
  const input = root.querySelector('input')!;
  expect(document.activeElement).toBe(input);
  expect(input.maxLength).toBe(12);
  await act(() => {
    input.value = 'Wren';
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await act(() => void input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })));
  await settle();
  expect(seen).toEqual([['Wren', null]]);
  expect(root.querySelector('[role="dialog"]')).toBeNull();
});

test('pick: a list for several options, the body follows the choice, the choice is confirmed', async () => {
  const seen: unknown[] = [];
  await show({
    title: 'Buy',
    body: 'unused',
    pick: {
      label: 'For which character?',
      options: [
        { value: 'a', label: 'Wren' },
        { value: 'b', label: 'Iron Wren' },
      ],
      value: 'b',
      body: (v) => 'It goes to ' + v,
    },
    confirm: 'Buy',
    danger: true,
    onConfirm: (t, p) => seen.push([t, p]),
  });
  const select = root.querySelector('select')!;
  expect(select.value).toBe('b');
  expect(root.querySelector('.dialog-body')!.textContent).toBe('It goes to b');
  expect(buttons()).toEqual([
    ['Cancel', 'btn stone'],
    ['Buy', 'btn stone danger'],
  ]);
  await act(() => {
    select.value = 'a';
    select.dispatchEvent(new Event('change', { bubbles: true }));
  });
  expect(root.querySelector('.dialog-body')!.textContent).toBe('It goes to a');
  await act(() => void (root.querySelectorAll('button')[1] as HTMLButtonElement).click());
  expect(seen).toEqual([['', 'a']]);
});

test.each([
  [[{ value: 'a', label: 'Wren' }], 'Wren'],
  [[], '—'],
])('pick with one option or none shows its label', async (options, shown) => {
  await show({ title: 't', body: 'b', pick: { label: 'For', options, value: options[0]?.value ?? '' }, onConfirm: () => {} });
  expect(root.querySelector('select')).toBeNull();
  expect(root.querySelector('.dialog-pick b')!.textContent).toBe(shown);
});

test('without a confirm action only "OK", which just closes; the backdrop cancels', async () => {
  let cancelled = 0;
  const page = await show({ title: 't', body: 'line one\nline two', onCancel: () => cancelled++ });
  expect(buttons()).toEqual([['OK', 'btn green']]);
  await act(() => void root.querySelector('button')!.click());
  expect(cancelled).toBe(0);
  await act(async () => {
    page.frame.openDialog({ title: 't', body: 'b', onConfirm: () => {}, onCancel: () => cancelled++ });
    await Promise.resolve();
  });
  await act(() => void root.querySelector('.backdrop')!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true })));
  expect(cancelled).toBe(1);
  expect(page.state.dialog).toBeNull();
});
