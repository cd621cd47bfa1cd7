// The settings screen: game settings (saved at once), the account, two-factor, the client
// installation and the launcher itself.
import { useFrame, usePageState } from '../../frame/context';
import { isGameAccount } from '../../frame/accountKind';
import { Header } from '../../frame/Header';
import { Panel, Row } from '../../components/Panel';
import { errorText, plainName } from '../../util/format';
import { LOOKS, MEMORY_CHOICES, memoryLabel } from '../../components/gameChoices';
import { TwoFactorPanel } from './TwoFactor';
import { SettingsUpdateNotice } from '../../frame/UpdateNotice';
import './settings.css';

export function SettingsScreen() {
  const frame = useFrame();
  return (
    <section class="screen" data-screen="settings">
      <Header>
        <h1 class="page-title">Settings</h1>
      </Header>
      <div class="settings">
        <GamePanel />
        <AccountPanel />
        <TwoFactorPanel />
        {frame.host.managesClient && <ClientPanel />}
        <LauncherPanel />
      </div>
    </section>
  );
}

function GamePanel() {
  const frame = useFrame();
  const s = usePageState();
  const set = s.settings;
  const value = (e: Event) => (e.target as HTMLSelectElement).value;
  return (
    <Panel title="Game">
      <Row
        label="Visuals"
        hint="Play Now asks every time and remembers your choice here. 2011 Visuals is the 634 HD look, in the same world."
      >
        <select class="field" aria-label="Visuals" value={set.look} onChange={(e) => void frame.services.saveSettings({ look: value(e) as 'vale' | '634' })}>
          {LOOKS.map((l) => (
            <option key={l.look} value={l.look}>
              {l.title + (l.beta ? ' (Beta)' : '')}
            </option>
          ))}
        </select>
      </Row>
      <Row label="High detail" hint="Lumen HD: our own build with the Tarn-Wick sky. Off: easier on older machines.">
        <label class="check">
          <input
            type="checkbox"
            aria-label="High detail"
            checked={set.graphics === 'hd'}
            onChange={(e) => void frame.services.saveSettings({ graphics: (e.target as HTMLInputElement).checked ? 'hd' : 'classic' })}
          />
          {set.graphics === 'hd' ? 'On' : 'Off'}
        </label>
      </Row>
      {frame.host.managesClient && (
        <>
          <Row label="Memory" hint="How much memory the game may use. More helps Lumen HD on big screens.">
            <select
              class="field"
              aria-label="Memory"
              value={String(set.memoryMb)}
              onChange={(e) => void frame.services.saveSettings({ memoryMb: Math.round(Number(value(e))) })}
            >
              {/* A stored value off the list still shows as what it is. */}
              {!MEMORY_CHOICES.includes(set.memoryMb) && <option value={String(set.memoryMb)}>{memoryLabel(set.memoryMb)}</option>}
              {MEMORY_CHOICES.map((mb) => (
                <option key={mb} value={String(mb)}>
                  {memoryLabel(mb)}
                </option>
              ))}
            </select>
          </Row>
          <Row label="Client channel" hint="Beta gets new client builds first. They may be less stable.">
            <select
              class="field"
              aria-label="Client channel"
              value={set.channel}
              onChange={(e) => void frame.services.saveSettings({ channel: value(e) as 'stable' | 'beta' })}
            >
              <option value="stable">Stable</option>
              <option value="beta">Beta</option>
            </select>
          </Row>
          <Row label="When the game starts">
            <select
              class="field"
              aria-label="When the game starts"
              value={set.closeOnPlay ? 'minimise' : 'keep'}
              onChange={(e) => void frame.services.saveSettings({ closeOnPlay: value(e) === 'minimise' })}
            >
              <option value="keep">Keep the launcher open</option>
              <option value="minimise">Minimise the launcher</option>
            </select>
          </Row>
        </>
      )}
    </Panel>
  );
}

function AccountPanel() {
  const frame = useFrame();
  const s = usePageState();
  const name = plainName(s.account?.username ?? s.session.username ?? '') || '—';
  const game = isGameAccount(s);
  const characters = s.profiles.map((p) => plainName(p.display_name)).filter(Boolean);
  const link = async () => {
    const title = 'Link an existing character';
    try {
      const code = await frame.api.linkCode();
      frame.openDialog({
        title,
        body: 'Log in on the character you want to link, then type this in the chat. The code works once and expires in 10 minutes.',
        code: '::discord ' + code,
      });
    } catch (e) {
      frame.openDialog({ title, body: errorText(e) });
    }
  };
  return (
    <Panel title="Account">
      <Row label="Signed in as">
        <span class="yellow">{name}</span> <span class="muted">({game ? 'Tarn-Wick account' : 'Discord'})</span>
      </Row>
      <Row label="Characters">{characters.length ? characters.join(', ') : 'None yet'}</Row>
      <div class="panel-buttons">
        <button type="button" class="btn stone" onClick={() => void link()}>
          Link an existing character
        </button>
        <button type="button" class="btn stone danger" onClick={() => void frame.signOut()}>
          Log out
        </button>
      </div>
    </Panel>
  );
}

function ClientPanel() {
  const frame = useFrame();
  const s = usePageState();
  const c = s.client;
  const newer = c?.remote && c.remote !== c.installed ? c.remote : null;
  return (
    <Panel title="Client">
      <Row label="Installed">
        {c?.installed ? <span class={c.upToDate ? 'green-text' : 'yellow'}>v{c.installed}</span> : 'Not installed'}
        {newer && <span class="muted"> (latest v{newer})</span>}
      </Row>
      <Row label="Java runtime">{c?.runtime ? c.runtime : <span class="error">None found</span>}</Row>
      {c?.changelog && (
        <Row label="What's new">
          <span class="changelog selectable">{c.changelog}</span>
        </Row>
      )}
      <div class="panel-buttons">
        <button type="button" class="btn stone" disabled={s.busy !== null || c?.running === true} onClick={() => void frame.services.updateClient()}>
          Check and repair
        </button>
      </div>
    </Panel>
  );
}

function LauncherPanel() {
  const frame = useFrame();
  const s = usePageState();
  const u = s.launcherUpdate;
  const inLauncher = frame.host.kind === 'launcher';
  return (
    <Panel title="Launcher">
      <Row label="Version">
        {s.info?.version ?? ''} <span class="muted">{s.info?.platform ?? ''}</span>
      </Row>
      {inLauncher && (
        <Row label="Updates">
          {u?.available ? (
            <SettingsUpdateNotice />
          ) : s.launcherChecking ? (
            <span class="muted">Checking...</span>
          ) : s.launcherCheckError || u?.error ? (
            <span class="error">{s.launcherCheckError ?? u?.error}</span>
          ) : u ? (
            <span class="green-text">Up to date</span>
          ) : (
            <span class="muted">Not checked yet</span>
          )}{' '}
          <button
            type="button"
            class="link"
            disabled={s.launcherChecking}
            onClick={() => void frame.services.checkLauncherUpdate(false)}
          >
            Check now
          </button>
        </Row>
      )}
      <Row label="Server">
        <span class="selectable">{serverAddress(s.info?.apiBase, window.location.origin)}</span>
      </Row>
      {inLauncher && (
        <Row label="Client feed">
          <span class="selectable">{s.info?.manifestUrl ?? ''}</span>
        </Row>
      )}
    </Panel>
  );
}

/**
 * The server as an address a player can copy: in browser mode the base is relative ("/api"),
 * so it is shown on the page's own origin; an empty base is the origin itself.
 */
export function serverAddress(apiBase: string | null | undefined, origin: string): string {
  if (!apiBase) return origin;
  if (/^https?:\/\//.test(apiBase)) return apiBase;
  return origin + (apiBase.startsWith('/') ? '' : '/') + apiBase;
}
