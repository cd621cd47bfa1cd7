// Whether a found launcher update can be installed here, and what the page says when the
// system's packages bring it instead.
import type { LauncherUpdateStatus } from '../host/commands';

/** The sentence for an update that the system's packages bring. */
export function packageUpdateText(version: string | null): string {
  return 'Launcher ' + (version ? version + ' ' : '') + 'comes with the system\'s package updates';
}

/** Whether the install may be started for this check's result. */
export function installable(u: LauncherUpdateStatus | null): boolean {
  return !!u?.available && u.canInstall !== false;
}
