// The feature list: every area of the portal that plugs into the frame. Each declares itself in
// its own folder (features/<area>/index.ts exports its `Feature`: its start values, screens, what
// sign-out and a session end reset, the work they stop, its services and hooks); this file lists
// them, and composes the few views that put several features' pieces together. To add one:
//   1. its fields: features/<area>/state.ts adds them to `PageState` (see state/store.ts) and
//      exports their start values, which its `Feature` gives as `start`; FEATURE_START below
//      does not compile until every declared field has one;
//   2. its actions: a class in features/<area>/actions.ts taking the `Frame`; its own views get
//      the one instance with `frame.use(TheActions)`, other features ask through `frame.services`;
//   3. its route: the route table `screenOf` in util/routes.ts names its screen;
//   4. its features/<area>/index.ts, and its entry in FEATURES below.
import type { Feature } from '../frame/feature';
import type { Frame } from '../frame/controller';
import type { FrameServices } from '../frame/services';
import type { FeatureFields } from '../state/store';
import { EMBEDS } from '../components/embeds';
import { accountFeature } from './account/index';
import { contentFeature } from './content/index';
import { ContentHome } from './content/ContentScreen';
import { Block } from './content/Blocks';
import { friendsFeature } from './friends/index';
import { hiscoresFeature } from './hiscores/index';
import { homeFeature } from './home/index';
import { CharacterCard, EventBanner, FeaturedRow, HomeScreen } from './home/Home';
import { launcherFeature } from './launcher/index';
import { marketFeature } from './market/index';
import { myShopFeature } from './my-shop/index';
import { newsFeature } from './news/index';
import { playFeature } from './play/index';
import { PlayPanel } from './play/PlayPanel';
import { settingsFeature } from './settings/index';
import { signInFeature } from './sign-in/index';
import { storeFeature } from './store/index';
import { tokensFeature } from './tokens/index';
import { voteFeature } from './vote/index';
import { wikiFeature } from './wiki/index';

/** The home screen: the server's home page, else the page's own, with the Play panel beside it. */
const homeScreens = { screens: { home: () => <ContentHome fallback={<HomeScreen side={<PlayPanel />} />} /> } } satisfies Feature;

/** Every feature's start values; a field declared without one fails to compile here. */
export const FEATURE_START: FeatureFields = {
  ...accountFeature.start,
  ...signInFeature.start,
  ...homeFeature.start,
  ...playFeature.start,
  ...launcherFeature.start,
  ...storeFeature.start,
  ...tokensFeature.start,
  ...myShopFeature.start,
  ...hiscoresFeature.start,
  ...voteFeature.start,
  ...friendsFeature.start,
  ...marketFeature.start,
  ...contentFeature.start,
  ...wikiFeature.start,
};

export const FEATURES: Feature[] = [
  accountFeature,
  signInFeature,
  homeFeature,
  homeScreens,
  playFeature,
  launcherFeature,
  newsFeature,
  marketFeature,
  contentFeature,
  wikiFeature,
  settingsFeature,
  storeFeature,
  tokensFeature,
  myShopFeature,
  hiscoresFeature,
  voteFeature,
  friendsFeature,
];

// The pieces of other features that content blocks show.
Object.assign(EMBEDS, { homeEvent: EventBanner, homeFeatured: FeaturedRow, homePlay: PlayPanel, homeCharacter: CharacterCard, block: Block });

/** Who does each named piece of work one feature asks of another; a name nobody offers fails to compile. */
function servicesOf(frame: Frame): FrameServices {
  return {
    ...accountFeature.services(frame),
    ...homeFeature.services(frame),
    ...playFeature.services(frame),
    ...launcherFeature.services(frame),
    ...storeFeature.services(frame),
    ...tokensFeature.services(frame),
    ...marketFeature.services(frame),
    ...contentFeature.services(frame),
  };
}

/** Plugs every feature into a new frame. */
export function connectFeatures(frame: Frame): void {
  frame.services = servicesOf(frame);
  for (const f of FEATURES) {
    Object.assign(frame.hooks.signedOut, f.signedOut);
    Object.assign(frame.hooks.sessionEnded, f.sessionEnded);
    if (f.stop) frame.hooks.stopWork.push(() => f.stop!(frame));
    f.connect?.(frame);
  }
}

/** The screen each route shows, where one is built; the others draw a placeholder. */
export const SCREENS: Feature['screens'] = Object.assign({}, ...FEATURES.map((f) => f.screens ?? {}));
