// The long actions on the installation: Play, the client update, the client-state refresh, and
// saving the settings (shared with the settings screen). Browser mode's Play opens the web client.
import type { ClientState, PlayRequest, Settings } from '../../host/commands';
import type { Frame } from '../../frame/controller';
import { deviceTrustForPlay } from '../../util/device';
import { errorText } from '../../util/format';

export class PlayActions {
  constructor(private frame: Frame) {}

  async refreshClient(): Promise<void> {
    try {
      this.frame.merge({ client: await this.frame.host.clientState() });
    } catch (e) {
      console.error('client state failed', e);
    }
  }

  async updateClient(): Promise<void> {
    const f = this.frame;
    if (f.state.busy) return;
    if (f.state.client?.running) {
      f.merge({ status: 'Close the game client first, then press Update.' });
      return;
    }
    f.merge({ busy: 'update', status: 'Checking for updates...' });
    try {
      const client: ClientState = await f.host.updateClient();
      f.merge({ client, status: client.upToDate ? 'Client up to date' : client.message });
    } catch (e) {
      f.merge({ status: 'Update failed: ' + errorText(e) });
      void this.refreshClient();
    } finally {
      f.merge({ busy: null, progress: null });
    }
  }

  /** Merges, stores and saves; a failed save is the core's concern and the new values stay. */
  async saveSettings(change: Partial<Settings>): Promise<void> {
    const f = this.frame;
    const settings = { ...f.state.settings, ...change };
    f.merge({ settings });
    try {
      await f.host.saveSettings(settings);
    } catch (e) {
      console.error('saving the settings failed', e);
    }
    if ('channel' in change) void this.refreshClient();
  }

  /** Play from the visuals chooser: save the choice, wait for the save, then play. */
  async playWith(look: Settings['look'], hd: boolean): Promise<void> {
    if (this.frame.state.busy) return;
    await this.saveSettings({ look, graphics: hd ? 'hd' : 'classic' });
    await this.play();
  }

  async play(): Promise<void> {
    const f = this.frame;
    if (f.state.busy) return;
    const s = f.state;
    const displayName = s.account?.username || s.session.username || 'Tarn-Wick';
    f.merge({ busy: 'play', status: 'Starting...' });
    try {
      const req: PlayRequest = { displayName, passwordLogin: false };
      const trust = deviceTrustForPlay(s.account?.id);
      if (trust) req.deviceTrust = trust;
      const said = await f.host.play(req);
      f.merge({ status: said ?? 'Started.' });
      if (f.state.settings.closeOnPlay) f.host.window?.minimize();
    } catch (e) {
      f.merge({ status: errorText(e) });
    } finally {
      f.merge({ busy: null, progress: null });
      void this.refreshClient();
    }
  }

  /** Browser mode's Play: the web client in a new tab, with the chosen look. */
  openWebClient(): void {
    const f = this.frame;
    const open = f.host.reserveTab();
    const base = f.state.info?.webClientUrl ?? '';
    try {
      const url = new URL(base, window.location.href);
      url.searchParams.set('look', f.state.settings.look);
      url.searchParams.set('from', 'launcher');
      open(url.toString());
      f.merge({ status: f.text('play.web_started') });
    } catch (e) {
      open(null);
      f.merge({ status: errorText(e) });
    }
  }
}
