// The title bar of the frameless window: icon, name, version, and the window buttons. The whole
// bar but the buttons is a drag region.
import { useFrame, usePageState } from './context';
import { assetUrl } from '../util/assets';

export function TitleBar() {
  const frame = useFrame();
  const s = usePageState();
  const win = frame.host.window;
  if (!win) return null;
  return (
    <div
      class="titlebar"
      data-drag-region
      onMouseDown={(e) => {
        if (e.button === 0 && !(e.target as HTMLElement).closest('button')) win.startDragging?.();
      }}
      onDblClick={(e) => {
        if (!(e.target as HTMLElement).closest('button')) win.toggleMaximize();
      }}
    >
      <img
        class="titlebar-icon pixel"
        src={assetUrl('art/icon.png')}
        alt=""
        width={20}
        height={20}
        onError={(e) => ((e.currentTarget as HTMLImageElement).style.visibility = 'hidden')}
      />
      <b class="titlebar-name">Tarn-Wick</b>
      <span class="titlebar-version">Launcher {s.info?.version ?? ''}</span>
      <span class="titlebar-space" />
      <button type="button" class="win-btn" aria-label="Minimise" title="Minimise" onClick={() => win.minimize()}>
        <span aria-hidden="true">&#x2013;</span>
      </button>
      <button type="button" class="win-btn" aria-label="Maximise" title="Maximise" onClick={() => win.toggleMaximize()}>
        <span aria-hidden="true">&#x25A1;</span>
      </button>
      <button type="button" class="win-btn win-close" aria-label="Close" title="Close" onClick={() => win.close()}>
        <span aria-hidden="true">&#x2715;</span>
      </button>
    </div>
  );
}
