// The navigation bar: one button per tab of the navigation table, the current one pressed.
import { useState } from 'preact/hooks';
import { useFrame, usePageState } from './context';
import { assetUrl } from '../util/assets';
import { currentTab, targetRoute, type NavTab } from '../util/routes';

function TabIcon({ tab }: { tab: NavTab }) {
  const frame = useFrame();
  const [failed, setFailed] = useState(false);
  if (failed) return <span class="nav-icon" aria-hidden="true" />;
  const { type, value } = tab.icon ?? { type: 'builtin', value: '' };
  const src =
    type === 'builtin'
      ? assetUrl('icons/' + value + '.png')
      : tab.icon_url
        ? tab.icon_url
        : frame.serverUrl(type === 'sprite' ? '/launcher/v2/sprite/' + value + '.png' : '/launcher/v2/ui/media/' + value);
  return (
    <span class="nav-icon" aria-hidden="true">
      <img
        src={src}
        alt=""
        class={type === 'upload' ? 'smooth fit' : 'pixel'}
        onLoad={(e) => {
          // Sprites are drawn at the largest whole scale (up to 4) that fits the 32-pixel box.
          const img = e.currentTarget as HTMLImageElement;
          if (type === 'upload' || !img.naturalWidth) return;
          const scale = Math.max(1, Math.min(4, Math.floor(32 / Math.max(img.naturalWidth, img.naturalHeight))));
          img.style.width = img.naturalWidth * scale + 'px';
          img.style.height = img.naturalHeight * scale + 'px';
        }}
        onError={() => setFailed(true)}
      />
    </span>
  );
}

export function NavBar() {
  const frame = useFrame();
  const s = usePageState();
  const current = currentTab(s.ui.nav, s.route);
  return (
    <nav class="navbar" aria-label="Main">
      {s.ui.nav.map((tab) => {
        const on = current === tab;
        return (
          <button
            type="button"
            key={tab.id}
            class={'nav-tab stone' + (on ? ' on' : '')}
            aria-current={on ? 'page' : undefined}
            data-route={targetRoute(tab.target) ?? undefined}
            onClick={() => frame.goTarget(tab.target)}
          >
            <TabIcon tab={tab} />
            <span class="nav-label">{tab.label}</span>
          </button>
        );
      })}
    </nav>
  );
}
