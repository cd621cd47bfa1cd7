// A booted page with views drawn inside its frame in a scratch element, for the screen tests.
import { render, type ComponentChildren } from 'preact';
import { act } from 'preact/test-utils';
import { FrameContext } from '../../src/frame/context';
import { launcherHost } from '../../src/host/launcherHost';
import { Page } from '../../src/page';
import { ManualTimers, type FakeBridge } from './fakeBridge';

export interface DrawOptions {
  timers?: ManualTimers;
  setHash?: (route: string) => void;
  getHash?: () => string;
  /** Runs after the boot, before the first draw (a navigation, say). */
  before?: (page: Page) => void;
}

/** Boots a page on the bridge and draws `view` inside its frame, once the first answers settled. */
export async function drawPage(bridge: FakeBridge, view: ComponentChildren, o: DrawOptions = {}): Promise<{ page: Page; root: HTMLElement }> {
  const page = new Page({ host: launcherHost(bridge), timers: o.timers ?? new ManualTimers(), setHash: o.setHash ?? (() => {}), getHash: o.getHash ?? (() => '') });
  const root = document.createElement('div');
  document.body.appendChild(root);
  await act(async () => {
    await page.boot();
    o.before?.(page);
    render(<FrameContext.Provider value={page.frame}>{view}</FrameContext.Provider>, root);
  });
  await settle();
  return { page, root };
}

/** Lets pending answers land and the views draw them. */
export const settle = () => act(async () => void (await new Promise((r) => setTimeout(r, 0))));
