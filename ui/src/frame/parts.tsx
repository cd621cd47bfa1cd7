// The frame's shared pieces: title bar, navigation bar, header, account menu, dialog, toast,
// launcher-update overlay and the progress bar.
import type { ComponentChildren } from 'preact';
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { usePage, usePageState } from './context';
import { assetUrl } from '../util/assets';
import { formatNumber, megabytes, plainName } from '../util/format';
import { currentTab, targetRoute, type NavTab } from '../util/routes';

export function TitleBar() {
  const page = usePage();
  const s = usePageState();
  const win = page.host.window;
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

function TabIcon({ tab }: { tab: NavTab }) {
  const page = usePage();
  const [failed, setFailed] = useState(false);
  if (failed) return <span class="nav-icon" aria-hidden="true" />;
  const { type, value } = tab.icon ?? { type: 'builtin', value: '' };
  const src =
    type === 'builtin'
      ? assetUrl('icons/' + value + '.png')
      : tab.icon_url
        ? tab.icon_url
        : page.serverUrl(type === 'sprite' ? '/launcher/v2/sprite/' + value + '.png' : '/launcher/v2/ui/media/' + value);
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
  const page = usePage();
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
            onClick={() => page.goTarget(tab.target)}
          >
            <TabIcon tab={tab} />
            <span class="nav-label">{tab.label}</span>
          </button>
        );
      })}
    </nav>
  );
}

function AccountMenu() {
  const page = usePage();
  const s = usePageState();
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const close = (e: MouseEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', close);
    return () => document.removeEventListener('mousedown', close);
  }, [open]);
  const name = plainName(s.account?.username ?? s.session.username ?? '') || 'Player';
  const game = s.account?.type === 'tarnwick';
  const avatar = s.account?.avatar_url || s.session.avatarUrl;
  return (
    <div class="account" ref={box}>
      <button type="button" class="account-btn stone" aria-haspopup="menu" aria-expanded={open} onClick={() => setOpen(!open)}>
        {avatar && !game ? (
          <img class="avatar smooth" src={avatar} alt="" />
        ) : game ? (
          <span class="avatar avatar-letter" aria-hidden="true">
            {name.charAt(0).toUpperCase()}
          </span>
        ) : (
          <span class="avatar avatar-discord" aria-hidden="true">
            <DiscordMark />
          </span>
        )}
        <span class="account-lines">
          <span class="account-name">{name}</span>
          <span class="account-kind">{game ? 'Tarn-Wick account' : 'Signed in with Discord'}</span>
        </span>
      </button>
      {open && (
        <div class="menu" role="menu" aria-label="Choose Option">
          <div class="menu-title">Choose Option</div>
          <button
            type="button"
            role="menuitem"
            onClick={() => {
              setOpen(false);
              page.navigate('/settings');
            }}
          >
            Settings
          </button>
          <hr />
          <button
            type="button"
            role="menuitem"
            onClick={() => {
              setOpen(false);
              void page.signOut();
            }}
          >
            Sign out
          </button>
        </div>
      )}
    </div>
  );
}

export function DiscordMark() {
  return (
    <svg viewBox="0 0 24 24" width="18" height="18" aria-hidden="true" fill="currentColor">
      <path d="M19.5 5.3A17 17 0 0 0 15.3 4l-.5 1a15.6 15.6 0 0 0-5.6 0l-.5-1a17 17 0 0 0-4.2 1.3C1.8 9.3 1 13.2 1.4 17a17 17 0 0 0 5.2 2.6l1.1-1.7a11 11 0 0 1-1.7-.8l.4-.3a12.2 12.2 0 0 0 11.2 0l.4.3-1.7.8 1.1 1.7A17 17 0 0 0 22.6 17c.5-4.4-.8-8.3-3.1-11.7ZM8.5 14.7c-1 0-1.9-1-1.9-2.1s.8-2.1 1.9-2.1 1.9 1 1.9 2.1-.8 2.1-1.9 2.1Zm7 0c-1 0-1.9-1-1.9-2.1s.8-2.1 1.9-2.1 1.9 1 1.9 2.1-.8 2.1-1.9 2.1Z" />
    </svg>
  );
}

/** The header each screen draws at its top, with its own title content on the left. */
export function Header({ children, balanceLabel }: { children?: ComponentChildren; balanceLabel?: string }) {
  const page = usePage();
  const s = usePageState();
  useEffect(() => page.loadHeaderExtras(), [page]);
  const update = s.launcherUpdate;
  const shop = s.myShop as { cards?: { revealed?: boolean }[] } | null;
  const unrevealed = shop?.cards?.filter((c) => c.revealed !== true).length ?? 0;
  const bonds = s.bonds as { icon_url?: string | null } | null;
  return (
    <header class="header">
      <div class="header-title">{children}</div>
      <span class="header-space" />
      {update?.available && !s.launcherUpdating && (
        <button type="button" class="btn green" onClick={() => void page.installLauncherUpdate()}>
          Launcher {update.version} ready - restart
        </button>
      )}
      {balanceLabel && <span class="muted">{balanceLabel}</span>}
      {bonds && (
        <button type="button" class="btn small stone" title="Bonds" aria-label="Bonds" onClick={() => page.navigate('/store/bonds')}>
          <BondsIcon src={bonds.icon_url ? page.serverUrl(bonds.icon_url) : null} />
        </button>
      )}
      <button type="button" class="btn small stone balance" onClick={() => page.navigate('/store/tokens')}>
        <img class="token-pic pixel" src={assetUrl('tokens/token.png')} alt="" />
        {s.tokens === null ? '— tokens' : formatNumber(s.tokens) + ' tokens'}
      </button>
      {shop && (
        <button
          type="button"
          class={'btn small stone' + (s.route === '/store/my-shop' ? ' on' : '')}
          title="Your personal mystery discounts"
          onClick={() => page.navigate('/store/my-shop')}
        >
          My Shop{unrevealed > 0 && <span class="chip">{unrevealed}</span>}
        </button>
      )}
      <AccountMenu />
    </header>
  );
}

export function ProgressBar({ done, total, label }: { done: number; total: number; label?: string }) {
  if (!(total > 0))
    return (
      <div class="progress indeterminate" role="progressbar" aria-busy="true">
        <div class="progress-fill" />
      </div>
    );
  const pct = Math.min(100, (done / total) * 100);
  return (
    <div class="progress" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={Math.floor(pct)}>
      <div class="progress-fill" style={{ width: pct + '%' }} />
      <span class="progress-label">{label ?? Math.floor(pct) + '%'}</span>
    </div>
  );
}

/** The offer's icon, or "$1" when there is none or it does not load (an empty button says nothing). */
function BondsIcon({ src }: { src: string | null }) {
  const [failed, setFailed] = useState<string | null>(null);
  if (!src || failed === src) return <>$1</>;
  return <img class="pixel" src={src} alt="" onError={() => setFailed(src)} />;
}

export function Toast() {
  const s = usePageState();
  if (!s.toast) return null;
  return (
    <div class="toast" role="status" aria-live="polite">
      {s.toast}
    </div>
  );
}

export function UpdateOverlay() {
  const s = usePageState();
  const u = s.launcherUpdating;
  if (!u) return null;
  const version = s.launcherUpdate?.version;
  return (
    <div class="overlay" role="alertdialog" aria-modal="true" aria-label="Updating the launcher">
      <div class="overlay-box frame-box">
        <h2>Updating the launcher</h2>
        <p>
          {version ? 'Version ' + version + '. ' : ''}
          {u.message}
        </p>
        <ProgressBar done={u.done} total={u.total} label={u.total > 0 ? megabytes(u.done) + ' / ' + megabytes(u.total) : undefined} />
        <p class="small muted">The launcher restarts on its own when this is done.</p>
      </div>
    </div>
  );
}

export function DialogView() {
  const page = usePage();
  const s = usePageState();
  const d = s.dialog;
  const [text, setText] = useState('');
  const [picked, setPicked] = useState<string | null>(null);
  const input = useRef<HTMLInputElement>(null);
  const confirmBtn = useRef<HTMLButtonElement>(null);
  useLayoutEffect(() => {
    setText(d?.input?.value ?? '');
    setPicked(d?.pick?.value ?? null);
    if (d?.input) input.current?.focus();
    else confirmBtn.current?.focus();
  }, [d]);
  if (!d) return null;
  const confirm = () => page.confirmDialog(text, picked);
  const body = d.pick?.body && picked !== null ? d.pick.body(picked) : d.body;
  return (
    <div class="backdrop" onMouseDown={(e) => e.target === e.currentTarget && page.cancelDialog()}>
      <div class="dialog frame-box" role="dialog" aria-modal="true" aria-labelledby="dialog-title">
        <h2 id="dialog-title" class="dialog-title">
          {d.title}
        </h2>
        {d.pick && (
          <label class="dialog-pick">
            <span>{d.pick.label}</span>
            {d.pick.options.length > 1 ? (
              <select value={picked ?? ''} onChange={(e) => setPicked((e.target as HTMLSelectElement).value)}>
                {d.pick.options.map((o) => (
                  <option key={o.value} value={o.value}>
                    {o.label}
                  </option>
                ))}
              </select>
            ) : (
              <b>{d.pick.options[0]?.label ?? '—'}</b>
            )}
          </label>
        )}
        <p class="dialog-body">{body}</p>
        {d.code !== undefined && <pre class="code-box selectable">{d.code}</pre>}
        {d.input && (
          <input
            ref={input}
            class="field"
            type="text"
            placeholder={d.input.placeholder}
            maxLength={d.input.maxLength ?? 12}
            value={text}
            onInput={(e) => setText((e.target as HTMLInputElement).value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter') {
                e.preventDefault();
                confirm();
              }
            }}
          />
        )}
        <div class="dialog-buttons">
          {d.onConfirm ? (
            <>
              <button type="button" class="btn stone" onClick={() => page.cancelDialog()}>
                {d.cancel ?? 'Cancel'}
              </button>
              <button ref={confirmBtn} type="button" class={'btn ' + (d.danger ? 'stone danger' : 'green')} onClick={confirm}>
                {d.confirm ?? 'OK'}
              </button>
            </>
          ) : (
            <button ref={confirmBtn} type="button" class="btn green" onClick={() => page.closeDialog()}>
              OK
            </button>
          )}
        </div>
      </div>
    </div>
  );
}

/** The world status: a coloured dot, the state word and a second line (home and content pages). */
export function WorldStatus() {
  const s = usePageState();
  const { state, players, rebootSeconds } = s.server;
  const [word, tone, line] =
    state === 'down'
      ? ['Offline', 'red', 'Updating, back shortly']
      : state === 'restarting'
        ? ['Restarting', 'orange', rebootSeconds > 0 ? 'Restarting in ' + rebootSeconds + 's' : 'Restarting for an update']
        : state === 'online'
          ? ['Online', 'green', formatNumber(players) + ' ' + (players === 1 ? 'player' : 'players') + ' online']
          : ['Checking...', 'muted', null];
  return (
    <div class="world-status" role="status" aria-label="World status">
      <div>
        Status: <span class={'dot dot-' + tone} aria-hidden="true" /> <span class={'tone-' + tone}>{word}</span>
      </div>
      {line && <div class={state === 'online' ? 'yellow small' : 'small'}>{line}</div>}
    </div>
  );
}
