// What a route shows while its screen is still to come: a plain placeholder under the header.
import { Header } from '../frame/Header';
import type { Screen } from '../util/routes';
import { WorldStatus } from './WorldStatus';

export const TITLES: Record<Screen['screen'], string> = {
  home: 'Home',
  store: 'Store',
  tokens: 'Buy tokens',
  bonds: 'Bonds',
  myShop: 'My Shop',
  news: 'News',
  market: 'Trading Post',
  settings: 'Settings',
  wiki: 'Wiki',
  page: 'Page',
  hiscores: 'Hiscores',
  vote: 'Vote',
  friends: 'Friends chat',
};

export function Placeholder({ screen }: { screen: Screen }) {
  return (
    <section class="screen" data-screen={screen.screen}>
      <Header>
        {screen.screen === 'home' ? <WorldStatus /> : <h1 class="page-title">{TITLES[screen.screen]}</h1>}
      </Header>
      <div class="placeholder">
        <p class="muted">This screen is on its way.</p>
      </div>
    </section>
  );
}
