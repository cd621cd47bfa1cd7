// The feature list: every area of the portal that plugs into the frame. To add one:
//   1. its fields: features/<area>/state.ts adds them to `PageState` (see state/store.ts) and
//      exports their start values, which go into FEATURE_START below;
//   2. its actions: a class in features/<area>/actions.ts taking the `Frame`; its own views get
//      the one instance with `frame.use(TheActions)`, other features ask through `frame.services`;
//   3. its route: the route table `screenOf` in util/routes.ts names its screen;
//   4. its view: the screen component, under that name in its entry's `screens` below;
//   5. what it resets at sign-out or a session end, and its hooks into the frame (header loads,
//      sign-out), in its entry below;
//   6. work of its that other features ask for: a name in frame/services.ts, filled in below.
import type { Feature } from '../frame/feature';
import type { Frame } from '../frame/controller';
import type { FrameServices } from '../frame/services';
import type { FeatureFields } from '../state/store';
import { AccountActions } from './account/actions';
import { accountStart } from './account/state';
import { FriendsActions } from './friends/actions';
import { FriendsScreen } from './friends/FriendsScreen';
import { FRIENDS_START, friendsStart } from './friends/state';
import { HiscoresScreen } from './hiscores/HiscoresScreen';
import { hiscoresStart } from './hiscores/state';
import { ContentActions } from './content/actions';
import { ContentHome, ContentScreen } from './content/ContentScreen';
import { EMBEDS } from '../components/embeds';
import { Block } from './content/Blocks';
import { contentStart } from './content/state';
import { WikiScreen } from './wiki/WikiScreen';
import { wikiStart } from './wiki/state';
import { HomeActions } from './home/actions';
import { CharacterCard, EventBanner, FeaturedRow, HomeScreen } from './home/Home';
import { homeStart } from './home/state';
import { LauncherActions } from './launcher/actions';
import { MarketActions } from './market/actions';
import { MarketScreen } from './market/MarketScreen';
import { marketStart } from './market/state';
import { launcherStart } from './launcher/state';
import { MyShopActions } from './my-shop/actions';
import { MyShopScreen } from './my-shop/MyShopScreen';
import { myShopStart } from './my-shop/state';
import { NewsScreen } from './news/NewsScreen';
import { PlayActions } from './play/actions';
import { PlayPanel } from './play/PlayPanel';
import { playStart } from './play/state';
import { SettingsScreen } from './settings/Settings';
import { signInStart } from './sign-in/state';
import { StoreActions } from './store/actions';
import { StoreScreen } from './store/StoreScreen';
import { storeStart } from './store/state';
import { TokensActions } from './tokens/actions';
import { BondsScreen } from './tokens/BondsScreen';
import { TokensScreen } from './tokens/TokensScreen';
import { tokensStart } from './tokens/state';
import { VoteScreen } from './vote/VoteScreen';
import { voteStart } from './vote/state';

/** Every feature's start values; a field declared without one fails to compile here. */
export const FEATURE_START: FeatureFields = {
  ...accountStart,
  ...signInStart,
  ...homeStart,
  ...playStart,
  ...launcherStart,
  ...storeStart,
  ...tokensStart,
  ...myShopStart,
  ...hiscoresStart,
  ...voteStart,
  ...friendsStart,
  ...marketStart,
  ...contentStart,
  ...wikiStart,
};

// The pieces of other features that content blocks show.
Object.assign(EMBEDS, { homeEvent: EventBanner, homeFeatured: FeaturedRow, homePlay: PlayPanel, homeCharacter: CharacterCard, block: Block });

export const FEATURES: Feature[] = [
  {
    // account
    signedOut: { account: null, profiles: [], profile: null, tokens: null, paidTokens: null },
    sessionEnded: { account: null, profiles: [] },
  },
  {
    // home, with the Play panel in its narrow column
    screens: { home: () => <ContentHome fallback={<HomeScreen side={<PlayPanel />} />} /> },
  },
  {
    // news and the Trading Post
    screens: { news: NewsScreen, market: MarketScreen },
  },
  {
    // content pages and the wiki
    screens: { page: ContentScreen, wiki: WikiScreen },
  },
  {
    // settings
    screens: { settings: SettingsScreen },
  },
  {
    // store
    signedOut: { store: null },
    screens: { store: StoreScreen },
  },
  {
    // tokens and bonds
    screens: { tokens: TokensScreen, bonds: BondsScreen },
    connect: (frame) => frame.hooks.onHeaderShown.push(() => frame.use(TokensActions).loadBonds()),
  },
  {
    // my shop
    signedOut: { myShop: null, myShopLoaded: false, myShopReroll: null, myShopStage: null, myShopBusy: [], myShopTurning: [] },
    screens: { myShop: MyShopScreen },
    connect: (frame) => {
      frame.hooks.onHeaderShown.push(() => frame.use(MyShopActions).loadShop());
      frame.hooks.onSignOut.push(() => frame.use(MyShopActions).forget());
    },
  },
  {
    // hiscores
    screens: { hiscores: HiscoresScreen },
  },
  {
    // vote
    screens: { vote: VoteScreen },
    signedOut: { vote: null, voteError: null },
    sessionEnded: { vote: null, voteError: null },
  },
  {
    // friends chat: sign-out closes the open channel before the slice goes
    screens: { friends: FriendsScreen },
    signedOut: { friends: FRIENDS_START },
    sessionEnded: { friends: FRIENDS_START },
    connect: (frame) => frame.hooks.onSignOut.push(() => frame.use(FriendsActions).leaveScreen()),
  },
];

/** Who does each named piece of work one feature asks of another (each made on first use). */
function servicesOf(frame: Frame): FrameServices {
  return {
    loadAccount: (withExtras) => frame.use(AccountActions).loadAccount(withExtras),
    loadWallet: () => frame.use(AccountActions).loadWallet(),
    chooseProfile: (login) => frame.use(AccountActions).chooseProfile(login),
    loadHome: () => frame.use(HomeActions).loadHome(),
    characterModel: (login) => frame.use(HomeActions).characterModel(login),
    loadStore: () => frame.use(StoreActions).loadStore(),
    startCheckout: (call, label, name) => frame.use(TokensActions).startCheckout(call, label, name),
    checkoutPack: (pack, payments) => frame.use(TokensActions).checkoutPack(pack, null, null, payments),
    showActivity: () => frame.use(MarketActions).showActivity(),
    hideActivity: () => frame.use(MarketActions).hideActivity(),
    ensurePage: (slug) => frame.use(ContentActions).ensure(slug),
    refreshClient: () => frame.use(PlayActions).refreshClient(),
    updateClient: () => frame.use(PlayActions).updateClient(),
    saveSettings: (change) => frame.use(PlayActions).saveSettings(change),
    checkLauncherUpdate: (autoInstall) => frame.use(LauncherActions).checkLauncherUpdate(autoInstall),
    installLauncherUpdate: () => frame.use(LauncherActions).installLauncherUpdate(),
  };
}

/** Plugs every feature into a new frame. */
export function connectFeatures(frame: Frame): void {
  frame.services = servicesOf(frame);
  for (const f of FEATURES) {
    Object.assign(frame.hooks.signedOut, f.signedOut);
    Object.assign(frame.hooks.sessionEnded, f.sessionEnded);
    f.connect?.(frame);
  }
}

/** The screen each route shows, where one is built; the others draw a placeholder. */
export const SCREENS: Feature['screens'] = Object.assign({}, ...FEATURES.map((f) => f.screens ?? {}));
