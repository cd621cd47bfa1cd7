// What the page says about a launcher update that was found: the button that installs it and
// restarts, or, where this launcher cannot replace its own file (a package's install), that the
// new version comes with the system's package updates.
import { useFrame, usePageState } from './context';
import { installable, packageUpdateText } from './launcherUpdate';

/**
 * The header's notice while an update is available and none runs: "Launcher <version> ready -
 * restart", which starts the install, or the package sentence.
 */
export function HeaderUpdateNotice() {
  const frame = useFrame();
  const s = usePageState();
  const u = s.launcherUpdate;
  if (!u?.available || s.launcherUpdating) return null;
  if (!installable(u)) return <span class="muted launcher-notice">{packageUpdateText(u.version)}</span>;
  return (
    <button type="button" class="btn green" onClick={() => void frame.services.installLauncherUpdate()}>
      Launcher {u.version} ready - restart
    </button>
  );
}

/** The Settings row's word on an available update: its install button, or the package sentence. */
export function SettingsUpdateNotice() {
  const frame = useFrame();
  const s = usePageState();
  const u = s.launcherUpdate;
  if (!u?.available) return null;
  if (!installable(u)) return <span class="muted launcher-notice">{packageUpdateText(u.version)}</span>;
  return (
    <button type="button" class="btn green" disabled={s.launcherUpdating !== null} onClick={() => void frame.services.installLauncherUpdate()}>
      Install {u.version} and restart
    </button>
  );
}
