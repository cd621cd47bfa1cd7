// Boxes that take the keyboard hear it from the draw that shows them: a key pressed before the
// browser's next frame (when plain effects run) must not be lost. Each box is opened outside
// `act`, which would run those effects at once and hide the fault.
import { afterEach, expect, test } from 'vitest';
import { render } from 'preact';
import { useState } from 'preact/hooks';
import { Header } from '../../src/frame/Header';
import { VisualsChooser } from '../../src/features/play/PlayPanel';
import { FakeBridge, serverOf, SIGNED_IN_BOOT } from './fakeBridge';
import { drawPage } from './screenKit';

let root: HTMLElement;
afterEach(() => {
  render(null, root);
  root.remove();
});

async function draw(view: preact.ComponentChildren) {
  const bridge = new FakeBridge({
    ...SIGNED_IN_BOOT,
    renders_want: () => null,
    api_request: serverOf({ 'GET /auth/profiles': [200, { discord: { id: 7, username: 'Wren', type: 'tarnwick' }, tokens: 5, profiles: [] }] }),
  });
  ({ root } = await drawPage(bridge, view));
}

/** Waits the few microtasks Preact takes to draw, until `done` holds (at most a handful). */
async function drawn(done: () => boolean) {
  for (let i = 0; i < 5 && !done(); i++) await Promise.resolve();
  expect(done()).toBe(true);
}

const press = (key: string, on: EventTarget = document) => on.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));

test('the account menu: Escape at once closes it and gives the focus back to its button', async () => {
  await draw(<Header />);
  const button = root.querySelector<HTMLButtonElement>('.account-btn')!;
  const menu = () => root.querySelector('[role="menu"]');
  button.click();
  await drawn(() => menu() !== null);
  press('Escape');
  await drawn(() => menu() === null);
  expect(document.activeElement).toBe(button);
});

test('the visuals chooser: the chosen look has the focus at once, and Enter on it plays', async () => {
  const played: string[] = [];
  function Opener() {
    const [open, setOpen] = useState(false);
    return (
      <>
        <button type="button" class="opener" onClick={() => setOpen(true)} />
        {open && <VisualsChooser onClose={() => setOpen(false)} onPlay={(look) => played.push(look)} />}
      </>
    );
  }
  await draw(<Opener />);
  const opener = root.querySelector<HTMLButtonElement>('.opener')!;
  opener.focus();
  opener.click();
  await drawn(() => root.querySelector('[role="dialog"]') !== null);
  expect(document.activeElement?.getAttribute('aria-checked')).toBe('true');
  press('Enter', document.activeElement!);
  expect(played).toEqual(['vale']);
});
