// The wiki's side column: the logo, navigation, one box per group and the way back.
import { assetUrl } from '../../util/assets';
import { groupIcon, MAIN_SLUG, type WikiGroup } from './model';
import { pageRoute, useGo } from './parts';

export function SideColumn({ groups, titles, slug, onPick }: { groups: WikiGroup[]; titles: Record<string, string>; slug: string; onPick: () => void }) {
  const go = useGo();
  const all = [...new Set(groups.flatMap((g) => g.links.map((l) => l.slug)))];
  const others = all.filter((s) => s !== slug);
  const random = () => {
    if (others.length > 0) go(pageRoute(others[Math.floor(Math.random() * others.length)]));
  };
  const link = (route: string, label: string, current = false) => (
    <li key={route} class={current ? 'current' : undefined}>
      <a
        href={'#' + route}
        aria-current={current ? 'page' : undefined}
        onClick={(e) => {
          e.preventDefault();
          onPick();
          go(route);
        }}
      >
        {label}
      </a>
    </li>
  );
  return (
    <aside class="wk-side" aria-label="Wiki pages">
      <div class="wk-side-art" style={{ backgroundImage: `url("${assetUrl('art/sidebar-art.jpg')}")` }} />
      <a
        class="wk-logo"
        href={'#' + pageRoute(MAIN_SLUG)}
        title="Visit the main page"
        onClick={(e) => {
          e.preventDefault();
          onPick();
          go(pageRoute(MAIN_SLUG));
        }}
      >
        <img src={assetUrl('art/logo.png')} alt="Tarn-Wick" />
        <span>Wiki</span>
      </a>
      <nav class="wk-box" aria-label="Navigation">
        <h3>Navigation</h3>
        <ul>
          {link(pageRoute(MAIN_SLUG), 'Main page', slug === MAIN_SLUG)}
          {all.length >= 2 && (
            <li>
              <a
                href="#"
                onClick={(e) => {
                  e.preventDefault();
                  onPick();
                  random();
                }}
              >
                Random page
              </a>
            </li>
          )}
        </ul>
      </nav>
      {groups.map((g, i) => (
        <nav class="wk-box" key={i} aria-label={g.title}>
          <h3>
            <img src={assetUrl(groupIcon(g.title))} alt="" class="pixel" width={18} height={18} />
            {g.title}
          </h3>
          <ul>{g.links.map((l) => link(pageRoute(l.slug), titles[l.slug] || l.label, l.slug === slug))}</ul>
        </nav>
      ))}
      <nav class="wk-box" aria-label="Tarn-Wick">
        <h3>Tarn-Wick</h3>
        <ul>{link('/home', 'Back to the launcher')}</ul>
      </nav>
    </aside>
  );
}
