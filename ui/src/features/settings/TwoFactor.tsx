// The settings screen's two-factor panel: status, setup with a QR code, backup codes, remembering
// this computer, turning it off, and forgetting remembered devices.
import { useEffect, useRef, useState } from 'preact/hooks';
import { isGameAccount } from '../../frame/accountKind';
import { useFrame, usePageState } from '../../frame/context';
import { Panel } from '../../components/Panel';
import { errorText } from '../../util/format';
import { TwoFactorActions } from './twoFactorActions';
import {
  forgottenText,
  groupedSecret,
  plural,
  sentence,
  sixDigitCode,
  turnOffCode,
  type TwoFactorLoad,
  type TwoFactorSetup,
} from './twoFactorModel';

export function TwoFactorPanel() {
  const frame = useFrame();
  const twoFactor = frame.use(TwoFactorActions);
  const s = usePageState();
  const [load, setLoad] = useState<TwoFactorLoad>('loading');
  const [trusted, setTrusted] = useState(false);
  const [setup, setSetup] = useState<TwoFactorSetup | null>(null);
  const [codes, setCodes] = useState<string[] | null>(null);
  const [code, setCode] = useState('');
  const [remember, setRemember] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [running, setRunning] = useState(false);
  const runningRef = useRef(false);
  const alive = useRef(true);
  const setupField = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (setup) setupField.current?.focus();
  }, [setup]);

  const reload = async () => {
    const r = await twoFactor.load();
    if (!alive.current) return;
    setLoad(r.load);
    setTrusted(r.trusted);
  };
  useEffect(() => {
    alive.current = true;
    void reload();
    return () => {
      alive.current = false;
    };
  }, []);

  /** One action at a time; the error line is cleared at its start and takes its failure. */
  const act = async (fn: () => Promise<void>) => {
    if (runningRef.current) return;
    runningRef.current = true;
    setRunning(true);
    setError(null);
    try {
      await fn();
    } catch (e) {
      if (alive.current) setError(sentence(errorText(e)));
    } finally {
      runningRef.current = false;
      if (alive.current) setRunning(false);
    }
  };
  /** The typed code when the rule takes it; else the rule's error on the error line. */
  const checked = (r: { error: string } | { code: string }): string | null => {
    if ('code' in r) return r.code;
    setError(r.error);
    return null;
  };

  const startSetup = () =>
    act(async () => {
      setSetup(await twoFactor.setup());
      setCode('');
    });
  const turnOn = () =>
    act(async () => {
      const c = checked(sixDigitCode(code));
      if (c === null) return;
      const backupCodes = await twoFactor.turnOn(c, remember);
      setSetup(null);
      setCode('');
      setCodes(backupCodes);
      await reload();
    });
  /** Turn off and Remember: the rule checks the typed code, then the call, the toast, a reload. */
  const withCode = (rule: typeof sixDigitCode, call: (c: string) => Promise<void>, done: string) =>
    act(async () => {
      const c = checked(rule(code));
      if (c === null) return;
      await call(c);
      setCode('');
      frame.showToast(done);
      await reload();
    });
  const turnOff = () => withCode(turnOffCode, (c) => twoFactor.turnOff(c), 'Two-factor authentication is off.');
  const rememberThis = () => withCode(sixDigitCode, (c) => twoFactor.remember(c), 'This computer is remembered for 30 days.');
  const forget = () =>
    act(async () => {
      frame.showToast(forgottenText(await twoFactor.forget()));
      await reload();
    });
  const copy = async (text: string, what: string) => {
    try {
      await navigator.clipboard.writeText(text);
      frame.showToast('Copied.');
    } catch {
      frame.showToast('Could not copy: select the text and copy it yourself.');
      console.error('copy failed', what);
    }
  };

  const errorLine = error && <p class="error tf-error">{error}</p>;
  let body;
  // The codes just issued show whatever the status reload that follows says: they are shown once.
  if (codes) {
    body = (
      <>
        <p class="green-text">Two-factor authentication is on.</p>
        <p>
          These are your <span class="yellow">backup codes</span>. Each works once, to turn two-factor off here if you lose your phone.
          Keep them somewhere safe: they are not shown again.
        </p>
        <ul class="codes selectable" aria-label="Backup codes">
          {codes.map((c) => (
            <li key={c}>{c}</li>
          ))}
        </ul>
        <div class="panel-buttons">
          <button type="button" class="btn stone" onClick={() => void copy(codes.join('\n'), 'codes')}>
            Copy codes
          </button>
          <button type="button" class="btn green" onClick={() => setCodes(null)}>
            I have saved them
          </button>
        </div>
      </>
    );
  } else if (load === 'loading') body = <p class="muted">Checking...</p>;
  else if (load === 'error') body = <p class="error">Could not load your two-factor setting. Try again later.</p>;
  else if (load === 'missing') body = <p class="muted">Not available on this server yet.</p>;
  else if (setup) {
    body = (
      <>
        <p>
          <span class="yellow">1.</span> Scan this with an authenticator app (Google Authenticator, Microsoft Authenticator, Authy,
          1Password...).
        </p>
        <div class="tf-setup">
          <QrCode text={setup.otpauth_uri} />
          <div class="tf-key">
            <p class="small">Can't scan it? Add the account by hand with this key (time based):</p>
            <code class="tf-secret selectable">{groupedSecret(setup.secret)}</code>
            <button type="button" class="link small" onClick={() => void copy(setup.secret.replace(/\s+/g, ''), 'key')}>
              Copy key
            </button>
          </div>
        </div>
        <p>
          <span class="yellow">2.</span> Enter the 6-digit code the app shows.
        </p>
        <div class="tf-code">
          <input
            class="field"
            type="text"
            aria-label="Code"
            placeholder="123456"
            maxLength={6}
            inputMode="numeric"
            autoComplete="one-time-code"
            value={code}
            ref={setupField}
            onInput={(e) => setCode((e.target as HTMLInputElement).value)}
            onKeyDown={(e) => e.key === 'Enter' && void turnOn()}
          />
          <button type="button" class="btn green" disabled={running} onClick={() => void turnOn()}>
            Turn on
          </button>
          <button
            type="button"
            class="btn stone"
            disabled={running}
            onClick={() => {
              setSetup(null);
              setCode('');
              setError(null);
            }}
          >
            Cancel
          </button>
        </div>
        <label class="check">
          <input type="checkbox" checked={remember} onChange={(e) => setRemember((e.target as HTMLInputElement).checked)} />
          Remember this computer for 30 days
        </label>
        {errorLine}
      </>
    );
  } else if (load.enabled) {
    const n = load.remembered_devices;
    body = (
      <>
        <p>
          <span class="green-text">On.</span> The game asks for a code from your authenticator app when you log in.{' '}
          <span class="muted">({plural(load.backup_codes_left, 'backup code')} left.)</span>
        </p>
        <p class="small tf-devices">
          {trusted && 'This computer is remembered: no code is asked here until it expires. '}
          {n > 0 ? plural(n, 'remembered device') + '.' : 'No remembered devices.'}
        </p>
        <p>Enter a code from your app to remember this computer for 30 days, or a code or backup code to turn two-factor off.</p>
        <div class="tf-code">
          <input
            class="field"
            type="text"
            aria-label="Code"
            placeholder="Code or backup code"
            maxLength={12}
            value={code}
            onInput={(e) => setCode((e.target as HTMLInputElement).value)}
            onKeyDown={(e) => e.key === 'Enter' && void turnOff()}
          />
          {!trusted && (
            <button type="button" class="btn stone" disabled={running} onClick={() => void rememberThis()}>
              Remember this computer
            </button>
          )}
          <button type="button" class="btn stone danger" disabled={running} onClick={() => void turnOff()}>
            Turn off
          </button>
        </div>
        {n > 0 && (
          <button type="button" class="link small" disabled={running} onClick={() => void forget()}>
            Forget all remembered devices
          </button>
        )}
        {errorLine}
      </>
    );
  } else {
    body = (
      <>
        <p>
          <span class="error">Off.</span> Protect your characters with a code from an authenticator app on your phone, asked when you log
          in to the game.
        </p>
        {isGameAccount(s) && (
          <p class="error">Your Tarn-Wick account is protected only by its password. We strongly recommend turning two-factor on.</p>
        )}
        <button type="button" class="btn green" disabled={running} onClick={() => void startSetup()}>
          Set up
        </button>
        {errorLine}
      </>
    );
  }
  return <Panel title="Two-factor authentication">{body}</Panel>;
}

/** The otpauth address as a QR code: level M, a quiet zone of four modules, black on white. */
export function QrCode({ text }: { text: string }) {
  const [path, setPath] = useState<{ d: string; size: number } | null>(null);
  useEffect(() => {
    let live = true;
    void import('qrcode').then((qr) => {
      const { modules } = qr.create(text, { errorCorrectionLevel: 'M' });
      const n = modules.size;
      let d = '';
      for (let y = 0; y < n; y++) for (let x = 0; x < n; x++) if (modules.get(y, x)) d += `M${x + 4} ${y + 4}h1v1h-1z`;
      if (live) setPath({ d, size: n + 8 });
    });
    return () => {
      live = false;
    };
  }, [text]);
  return (
    <svg
      class="qr"
      role="img"
      aria-label="QR code for your authenticator app"
      width={184}
      height={184}
      viewBox={path ? `0 0 ${path.size} ${path.size}` : '0 0 1 1'}
      shape-rendering="crispEdges"
      data-modules={path ? path.size - 8 : undefined}
    >
      <rect width="100%" height="100%" fill="#fff" />
      {path && <path d={path.d} fill="#000" />}
    </svg>
  );
}
