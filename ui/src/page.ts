// The page as a whole: the frame with every feature plugged in, and the boot sequence.
import { hostFor, type MockKit } from './host/mockHost';
import { DEFAULT_SETTINGS, type PageHost } from './host/pageHost';
import { Frame } from './frame/controller';
import type { PageState } from './state/store';
import type { Timers, Visibility } from './util/timers';
import { FEATURE_START, connectFeatures } from './features/index';
import { AccountActions } from './features/account/actions';
import { HomeActions } from './features/home/actions';
import { LauncherActions } from './features/launcher/actions';
import { PlayActions } from './features/play/actions';
import { StoreActions } from './features/store/actions';

export interface PageOptions {
  host: PageHost;
  timers?: Timers;
  visibility?: Visibility;
  /** The page address's query text (for the mock value). */
  search?: string;
  hash?: string;
  /** The sample kit of mock mode, loaded only when mock mode is asked for. */
  loadMock?: () => Promise<MockKit>;
  setHash?: (route: string) => void;
  getHash?: () => string;
}

export class Page {
  readonly frame: Frame;
  private search: string;
  private loadMock: (() => Promise<MockKit>) | null;

  constructor(opts: PageOptions) {
    this.search = opts.search ?? '';
    this.loadMock = opts.loadMock ?? null;
    this.frame = new Frame({ ...opts, start: FEATURE_START });
    connectFeatures(this.frame);
  }

  get state(): PageState {
    return this.frame.state;
  }

  async boot(): Promise<void> {
    try {
      await this.bootSteps();
    } catch (e) {
      console.error('boot stopped', e);
    }
  }

  private async bootSteps(): Promise<void> {
    const f = this.frame;
    const { host, info } = await hostFor(f.host, this.search, f.timers, this.loadMock);
    f.setHost(host);
    const [session, settings] = await Promise.all([host.session(), host.settings()]);
    f.merge({
      info,
      session,
      settings: { ...DEFAULT_SETTINGS, ...settings },
      booted: true,
      signInError: host.takeSignInError?.() ?? null,
    });

    const play = f.use(PlayActions);
    const account = f.use(AccountActions);
    const launcher = f.use(LauncherActions);
    host.onProgress((e) => {
      if (e.task === 'launcher') f.merge({ launcherUpdating: e });
      else f.merge({ progress: e.phase === 'done' || e.phase === 'error' ? null : e });
    });
    host.onClientExit(() => {
      void play.refreshClient();
      if (f.state.session.signedIn) void account.loadAccount(false);
    });

    void f.pollStatus();
    void f.loadUi();

    if (session.signedIn) void account.loadAccount(true);
    else {
      void f.use(HomeActions).loadHome();
      void f.use(StoreActions).loadStore();
    }

    await launcher.checkLauncherUpdate(true);
    await play.refreshClient();

    const c = f.state.client;
    if (host.updatesAtBoot && c && !c.upToDate && !c.offline && !c.running && !f.state.launcherUpdating) void play.updateClient();

    // Home content and the navigation table only refresh what is shown; the client state and the
    // launcher update check go on while the window is minimised.
    f.screenTimers.setInterval(() => void f.use(HomeActions).loadHome(), 60_000);
    f.screenTimers.setInterval(() => void f.loadUi(), 60_000);
    f.timers.setInterval(() => {
      if (!f.state.busy && !f.state.client?.running) void play.refreshClient();
    }, 300_000);
    if (host.kind === 'launcher') f.timers.setInterval(() => void launcher.checkLauncherUpdate(false), 300_000);
  }
}
