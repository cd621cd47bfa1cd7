// Which screen the route shows. Screens still to come draw a plain placeholder under the header.
import { usePageState } from '../frame/context';
import { Header, WorldStatus } from '../frame/parts';
import { screenOf, type Screen } from '../util/routes';
import { FriendsScreen } from '../features/friends/FriendsScreen';
import { HiscoresScreen } from '../features/hiscores/HiscoresScreen';
import { VoteScreen } from '../features/vote/VoteScreen';
import { HomeScreen } from './Home';
import { SettingsScreen } from './Settings';

const TITLES: Record<Screen['screen'], string> = {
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

export function RoutedScreen() {
  const s = usePageState();
  const screen = screenOf(s.route);
  if (screen.screen === 'home') return <HomeScreen />;
  if (screen.screen === 'settings') return <SettingsScreen />;
  if (screen.screen === 'hiscores') return <HiscoresScreen />;
  if (screen.screen === 'vote') return <VoteScreen />;
  if (screen.screen === 'friends') return <FriendsScreen />;
  return <Placeholder key={screen.screen} screen={screen} />;
}
