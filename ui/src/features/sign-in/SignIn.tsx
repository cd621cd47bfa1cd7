// The sign-in screen: choose a way in, a game account (with the authenticator step), register
// with recovery codes, recover a password, or Discord.
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import type { JSX } from 'preact';
import { useFrame, usePageState } from '../../frame/context';
import { DiscordMark } from '../../frame/DiscordMark';
import { assetUrl } from '../../util/assets';
import { deviceTrustForSignIn } from '../../util/device';
import { errorText, upperFirst } from '../../util/format';
import { SignInActions } from './actions';
import {
  EMPTY_FORM,
  afterModeChange,
  needsCode,
  recoverRequest,
  recoveryCodesOf,
  registerRequest,
  signInRequest,
  type Mode,
  type SignInForm,
} from './model';
import './sign-in.css';

function Field(props: {
  label: string;
  value: string;
  onValue: (v: string) => void;
  type?: string;
  maxLength: number;
  autoFocus?: boolean;
  onEnter?: () => void;
  placeholder?: string;
  inputMode?: JSX.HTMLAttributes['inputMode'];
  name?: string;
  /** Cleans what was typed or pasted; the field then holds at most maxLength cleaned characters. */
  clean?: (v: string) => string;
}) {
  const ref = useRef<HTMLInputElement>(null);
  useLayoutEffect(() => {
    if (props.autoFocus) ref.current?.focus();
  }, []);
  return (
    <label class="signin-field">
      <span class="field-label">{props.label}</span>
      <input
        ref={ref}
        class="field"
        name={props.name}
        type={props.type ?? 'text'}
        value={props.value}
        maxLength={props.clean ? undefined : props.maxLength}
        placeholder={props.placeholder}
        inputMode={props.inputMode}
        autoComplete="off"
        onInput={(e) => {
          const input = e.target as HTMLInputElement;
          if (props.clean) {
            const v = props.clean(input.value).slice(0, props.maxLength);
            if (input.value !== v) input.value = v;
            props.onValue(v);
          } else props.onValue(input.value);
        }}
        onKeyDown={(e) => {
          if (e.key === 'Enter' && props.onEnter) {
            e.preventDefault();
            props.onEnter();
          }
        }}
      />
    </label>
  );
}

export function SignIn() {
  const frame = useFrame();
  const actions = frame.use(SignInActions);
  const s = usePageState();
  const [mode, setModeRaw] = useState<Mode>('choose');
  const [form, setForm] = useState<SignInForm>(EMPTY_FORM);
  const [registered, setRegistered] = useState<{ codes: string[]; answer: unknown } | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [working, setWorking] = useState(false);
  const running = useRef(false);
  const { username, password, password2, code, codeStep, remember, recoveryCode } = form;
  const field = (name: keyof SignInForm) => (v: string | boolean) => setForm((f) => ({ ...f, [name]: v }));

  const setMode = (m: Mode) => {
    setModeRaw(m);
    setError(null);
    setForm(afterModeChange);
  };

  // One action at a time; its failure becomes the screen's error.
  const guarded = (action: () => Promise<void>) => async () => {
    if (running.current) return;
    running.current = true;
    setWorking(true);
    setError(null);
    try {
      await action();
    } catch (e) {
      setError(errorText(e));
    } finally {
      running.current = false;
      setWorking(false);
    }
  };

  const signIn = guarded(async () => {
    const r = signInRequest(form, deviceTrustForSignIn());
    if ('error' in r) throw r.error;
    const answer = await actions.accountAuth('sign-in', r.body);
    if (needsCode(answer)) {
      setForm((f) => ({ ...f, codeStep: true }));
      return;
    }
    await actions.completeAccountSignIn(answer);
  });

  const register = guarded(async () => {
    const r = registerRequest(form);
    if ('error' in r) throw r.error;
    const answer = await actions.accountAuth('register', r.body);
    setRegistered({ codes: recoveryCodesOf(answer), answer });
    setMode('codes');
  });

  const recover = guarded(async () => {
    const r = recoverRequest(form);
    if ('error' in r) throw r.error;
    const answer = await actions.accountAuth('recover', r.body);
    frame.showToast('Your password is changed. Every other sign-in was signed out.');
    await actions.completeAccountSignIn(answer);
  });

  const finishRegister = guarded(async () => {
    await actions.completeAccountSignIn(registered?.answer);
  });

  const copyCodes = () => {
    const text = (registered?.codes ?? []).join('\n');
    Promise.resolve()
      .then(() => navigator.clipboard.writeText(text))
      .then(
        () => frame.showToast('Copied.'),
        () => frame.showToast('Could not copy: select the codes and copy them yourself.'),
      );
  };

  const info = s.info;
  const link = (label: string, onClick: () => void) => (
    <button type="button" class="link" onClick={onClick}>
      {label}
    </button>
  );
  const discordBusy = s.busy === 'signin';

  let content: JSX.Element;
  if (mode === 'choose') {
    content = (
      <>
        <h1 class="yellow">{frame.text('signin.title')}</h1>
        <p>Sign in with your Tarn-Wick account or with Discord. Your characters belong to the account you sign in with.</p>
        <button type="button" class="btn green wide" onClick={() => setMode('account')}>
          Sign in with Tarn-Wick account
        </button>
        <button type="button" class="btn discord wide" disabled={discordBusy} onClick={() => void actions.discordSignIn()}>
          <DiscordMark />
          {discordBusy ? 'Waiting for Discord...' : frame.text('signin.button')}
        </button>
        <p>
          New to Tarn-Wick? {link('Create an account', () => setMode('register'))}
        </p>
        {s.signInError ? (
          <p class="error">{s.signInError}</p>
        ) : discordBusy ? (
          <p class="orange">
            Finish signing in in your browser.{' '}
            {s.signInUrl && link('Open it again', () => void frame.openUrl(s.signInUrl!))}
          </p>
        ) : null}
      </>
    );
  } else if (mode === 'account') {
    content = (
      <>
        <h1>Tarn-Wick account</h1>
        {!codeStep ? (
          <>
            <Field key="username" label="Username" name="username" value={username} onValue={field('username')} maxLength={12} autoFocus onEnter={signIn} />
            <Field key="password" label="Password" name="password" type="password" value={password} onValue={field('password')} maxLength={128} onEnter={signIn} />
          </>
        ) : (
          <>
            <p>Enter the 6-digit code from your authenticator app.</p>
            <Field
              key="code"
              label="Code"
              name="code"
              value={code}
              onValue={field('code')}
              maxLength={6}
              clean={(v) => v.replace(/\s+/g, '')}
              placeholder="123456"
              inputMode="numeric"
              autoFocus
              onEnter={signIn}
            />
            <label class="check">
              <input type="checkbox" checked={remember} onChange={(e) => field('remember')((e.target as HTMLInputElement).checked)} />
              Remember this computer for 30 days
            </label>
          </>
        )}
        <button type="button" class="btn green wide" disabled={working} onClick={signIn}>
          {working ? 'Signing in...' : 'Sign in'}
        </button>
        <p class="links">
          {link('Back', () => setMode('choose'))}
          {link('Forgot password?', () => setMode('recover'))}
          {link('Create an account', () => setMode('register'))}
        </p>
      </>
    );
  } else if (mode === 'register') {
    content = (
      <>
        <h1>Create a Tarn-Wick account</h1>
        <Field key="username" label="Username (3 to 12 letters, numbers, spaces)" name="username" value={username} onValue={field('username')} maxLength={12} autoFocus />
        <Field key="password" label="Password (at least 8 characters)" name="password" type="password" value={password} onValue={field('password')} maxLength={128} />
        <Field key="password2" label="Password again" name="password2" type="password" value={password2} onValue={field('password2')} maxLength={128} onEnter={register} />
        <p class="small muted">No e-mail needed. You get recovery codes to reset a forgotten password: keep them safe.</p>
        <button type="button" class="btn green wide" disabled={working} onClick={register}>
          {working ? 'Creating...' : 'Create account'}
        </button>
        <p class="links">
          {link('Back', () => setMode('choose'))}
          {link('I have an account', () => setMode('account'))}
        </p>
      </>
    );
  } else if (mode === 'recover') {
    content = (
      <>
        <h1>Forgot password?</h1>
        <p>Use one of the recovery codes you got when you made your account.</p>
        <Field key="username" label="Username" name="username" value={username} onValue={field('username')} maxLength={12} autoFocus />
        <Field key="recovery" label="Recovery code" name="recovery" value={recoveryCode} onValue={field('recoveryCode')} maxLength={16} />
        <Field key="password" label="New password (at least 8 characters)" name="password" type="password" value={password} onValue={field('password')} maxLength={128} />
        <Field key="password2" label="New password again" name="password2" type="password" value={password2} onValue={field('password2')} maxLength={128} onEnter={recover} />
        <button type="button" class="btn green wide" disabled={working} onClick={recover}>
          {working ? 'Saving...' : 'Set new password'}
        </button>
        <p class="small muted">No recovery codes left? Ask a staff member on our Discord.</p>
        <p class="links">{link('Back', () => setMode('account'))}</p>
      </>
    );
  } else {
    content = (
      <>
        <h1>Your recovery codes</h1>
        <p>
          Each code resets your password once if you forget it. There is no e-mail:{' '}
          <span class="yellow">without these codes a lost password cannot be reset by you</span>. They are not shown again.
        </p>
        <ul class="codes selectable" aria-label="Recovery codes">
          {(registered?.codes ?? []).map((c) => (
            <li key={c}>{c}</li>
          ))}
        </ul>
        <button type="button" class="btn stone wide" onClick={copyCodes}>
          Copy codes
        </button>
        <button type="button" class="btn green wide" disabled={working} onClick={finishRegister}>
          I have saved them
        </button>
      </>
    );
  }

  return (
    <div class="signin">
      <div class="signin-art">
        <img class="smooth" src={assetUrl('art/sidebar-art.jpg')} alt="A warrior faces a frost dragon in the snow" />
      </div>
      <div class="signin-side">
        <img class="signin-logo pixel" src={assetUrl('art/logo.png')} alt="Tarn Wick Adventure" />
        <section class={'signin-panel frame-box mode-' + mode} aria-label="Sign in">
          {content}
          {mode !== 'choose' && error && (
            <p class="error" role="alert">
              {upperFirst(error)}
            </p>
          )}
        </section>
        <p class="signin-links">
          {link('Play in your browser', () => info && void frame.openUrl(info.webClientUrl))}
          {link('Join our Discord', () => info && void frame.openUrl(info.discordInvite))}
          <span class="muted">Launcher {info?.version ?? ''}</span>
        </p>
      </div>
    </div>
  );
}
