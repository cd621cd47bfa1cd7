// Boot: build the host (the launcher's command channel, else browser mode), draw the frame, and
// run the boot sequence.
import { render } from 'preact';
import './style.css';
import './components/components.css';
import { launcherHost } from './host/launcherHost';
import { browserHost } from './host/browserHost';
import { mockOfQuery } from './host/mockHost';
import { Page } from './page';
import { FrameContext } from './frame/context';
import { App } from './App';

const bridge = window.__TARNWICK__;
const host = bridge
  ? launcherHost(bridge)
  : browserHost({
      version: __APP_VERSION__,
      webClientUrl: import.meta.env.VITE_WEB_CLIENT_URL ?? 'https://play.tarnwick.net/',
      discordInvite: import.meta.env.VITE_DISCORD_INVITE ?? 'https://discord.gg/tarnwick',
      downloadUrl: import.meta.env.VITE_DOWNLOAD_URL ?? 'https://tarnwick.net/download',
    });

if (bridge) {
  // Inside the launcher the page is an application, not a document: no context menu but in fields.
  document.addEventListener('contextmenu', (e) => {
    const t = e.target as HTMLElement | null;
    if (!t?.closest('input, textarea, [contenteditable=""], [contenteditable="true"]')) e.preventDefault();
  });
} else {
  document.documentElement.classList.add('web');
}

// A mock value in the address is known at once: fetch the sample kit while the host answers.
const mockSoon = mockOfQuery(window.location.search) ? import('./mock/index') : null;

const page = new Page({
  host,
  search: window.location.search,
  hash: window.location.hash,
  loadMock: () => (mockSoon ?? import('./mock/index')).then((m) => m.loadMockKit()),
});
window.addEventListener('hashchange', () => page.frame.followHash(window.location.hash));

render(
  <FrameContext.Provider value={page.frame}>
    <App />
  </FrameContext.Provider>,
  document.getElementById('app')!,
);
void page.boot();
