// The launcher's self-update: the check (at boot with the automatic install, every 5 minutes and
// from Settings without), and the install that ends in a restart.
import type { Frame } from '../../frame/controller';
import { errorText } from '../../util/format';
import { installable, packageUpdateText } from '../../frame/launcherUpdate';

export class LauncherActions {
  constructor(private frame: Frame) {}

  async checkLauncherUpdate(autoInstall: boolean): Promise<void> {
    const f = this.frame;
    f.merge({ launcherChecking: true });
    try {
      const u = await f.host.checkLauncherUpdate();
      f.merge({ launcherUpdate: u, launcherCheckError: null });
      // The install restarts the launcher under a running game: at boot the client state is not
      // known yet, so ask it before deciding. A launcher that cannot replace its own file leaves
      // the update to the system's packages.
      if (autoInstall && installable(u)) {
        if (!f.state.client) await f.services.refreshClient();
        if (!f.state.client?.running) void this.installLauncherUpdate();
      }
    } catch (e) {
      console.error('launcher update check failed', e);
      f.merge({ launcherCheckError: errorText(e) });
    } finally {
      f.merge({ launcherChecking: false });
    }
  }

  async installLauncherUpdate(): Promise<void> {
    const f = this.frame;
    const found = f.state.launcherUpdate;
    if (found?.available && !installable(found)) {
      f.showToast(packageUpdateText(found.version));
      return;
    }
    f.merge({
      launcherUpdating: { task: 'launcher', phase: 'download', file: null, done: 0, total: 0, message: 'Downloading the new launcher' },
    });
    try {
      await f.host.installLauncherUpdate();
    } catch (e) {
      f.merge({ launcherUpdating: null });
      f.showToast('Launcher update failed: ' + errorText(e));
    }
  }
}
