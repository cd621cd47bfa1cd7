// The launcher's self-update: the check (at boot with the automatic install, every 5 minutes and
// from Settings without), and the install that ends in a restart.
import type { Frame } from '../../frame/controller';
import { errorText } from '../../util/format';

export class LauncherActions {
  constructor(private frame: Frame) {}

  async checkLauncherUpdate(autoInstall: boolean): Promise<void> {
    const f = this.frame;
    try {
      const u = await f.host.checkLauncherUpdate();
      f.merge({ launcherUpdate: u });
      if (autoInstall && u.available && !f.state.client?.running) void this.installLauncherUpdate();
    } catch (e) {
      console.error('launcher update check failed', e);
    }
  }

  async installLauncherUpdate(): Promise<void> {
    const f = this.frame;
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
