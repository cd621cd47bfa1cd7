// The header each screen draws at its top: the screen's title content, then the launcher-update
// button, the balance, bonds, My Shop and the account menu.
import type { ComponentChildren } from 'preact';
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { useFrame, usePageState } from './context';
import { isGameAccount } from './accountKind';
import { DiscordMark } from './DiscordMark';
import { HeaderUpdateNotice } from './UpdateNotice';
import { assetUrl } from '../util/assets';
import { formatNumber, plainName } from '../util/format';

/** The header each screen draws at its top, with its own title content on the left. */
export function Header({ children, balanceLabel, accountMenu = true }: { children?: ComponentChildren; balanceLabel?: string; accountMenu?: boolean }) {
  const frame = useFrame();
  const s = usePageState();
  useEffect(() => frame.headerShown(), [frame]);
  const shop = s.myShop;
  const unrevealed = shop?.cards.filter((c) => !c.revealed).length ?? 0;
  const bonds = s.bonds;
  return (
    <header class="header">
      <div class="header-title">{children}</div>
      <span class="header-space" />
      <HeaderUpdateNotice />
      {balanceLabel && <span class="muted">{balanceLabel}</span>}
      {bonds && (
        <BondsButton src={bonds.iconUrl ? frame.serverUrl(bonds.iconUrl) : null} onClick={() => frame.navigate('/store/bonds')} />
      )}
      <button type="button" class="btn small stone balance" onClick={() => frame.navigate('/store/tokens')}>
        <img class="token-pic pixel" src={assetUrl('tokens/token.png')} alt="" />
        {s.tokens === null ? '— tokens' : formatNumber(s.tokens) + ' tokens'}
      </button>
      {shop && (
        <button
          type="button"
          class={'btn small stone' + (s.route === '/store/my-shop' ? ' on' : '')}
          title="Your personal mystery discounts"
          onClick={() => frame.navigate('/store/my-shop')}
        >
          My Shop{unrevealed > 0 && <span class="chip">{unrevealed}</span>}
        </button>
      )}
      {accountMenu && <AccountMenu />}
    </header>
  );
}

/**
 * "Bonds" with the offer's icon, or "$1" when there is none or it does not load (an empty button
 * says nothing). The spoken name keeps the shown "$1", so that a name said aloud finds it.
 */
function BondsButton({ src, onClick }: { src: string | null; onClick: () => void }) {
  const [failed, setFailed] = useState<string | null>(null);
  const text = !src || failed === src;
  return (
    <button type="button" class="btn small stone" title="Bonds" aria-label={text ? '$1 Bonds' : 'Bonds'} onClick={onClick}>
      {text ? '$1' : <img class="pixel" src={src} alt="" onError={() => setFailed(src)} />}
    </button>
  );
}

function AccountMenu() {
  const frame = useFrame();
  const s = usePageState();
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  // Listening from the draw that shows the menu: a plain effect waits for the next painted frame,
  // and an Escape pressed before it would be lost.
  useLayoutEffect(() => {
    if (!open) return;
    const close = (e: MouseEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) setOpen(false);
    };
    // Escape closes it too, and gives the focus back to its button.
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      setOpen(false);
      box.current?.querySelector<HTMLElement>('.account-btn')?.focus();
    };
    document.addEventListener('mousedown', close);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', close);
      document.removeEventListener('keydown', onKey);
    };
  }, [open]);
  const name = plainName(s.account?.username ?? s.session.username ?? '') || 'Player';
  const game = isGameAccount(s);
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
              frame.navigate('/settings');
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
              void frame.signOut();
            }}
          >
            Sign out
          </button>
        </div>
      )}
    </div>
  );
}
