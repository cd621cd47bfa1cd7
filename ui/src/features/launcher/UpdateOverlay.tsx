// The overlay while the launcher updates itself; it stays until the launcher restarts or fails.
import { usePageState } from '../../frame/context';
import { ProgressBar } from '../../components/ProgressBar';
import { megabytes } from '../../util/format';
import './launcher.css';

export function UpdateOverlay() {
  const s = usePageState();
  const u = s.launcherUpdating;
  if (!u) return null;
  const version = s.launcherUpdate?.version;
  return (
    <div class="overlay" role="alertdialog" aria-modal="true" aria-label="Updating the launcher">
      <div class="launcher-overlay-box frame-box">
        <h2>Updating the launcher</h2>
        <p>
          {version ? 'Version ' + version + '. ' : ''}
          {u.message}
        </p>
        <ProgressBar name="Launcher update" done={u.done} total={u.total} label={u.total > 0 ? megabytes(u.done) + ' / ' + megabytes(u.total) : undefined} />
        <p class="small muted">The launcher restarts on its own when this is done.</p>
      </div>
    </div>
  );
}
