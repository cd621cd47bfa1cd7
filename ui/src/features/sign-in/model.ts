// The sign-in screen's rules, apart from the view: what each mode checks before it sends, the
// bodies it sends, and what changing mode clears.
export type Mode = 'choose' | 'account' | 'register' | 'recover' | 'codes';

export interface SignInForm {
  username: string;
  password: string;
  password2: string;
  code: string;
  /** The server asked for an authenticator code. */
  codeStep: boolean;
  remember: boolean;
  recoveryCode: string;
}

export const EMPTY_FORM: SignInForm = {
  username: '',
  password: '',
  password2: '',
  code: '',
  codeStep: false,
  remember: false,
  recoveryCode: '',
};

/** Changing mode clears the code step, the code and both passwords; the names stay. */
export function afterModeChange(form: SignInForm): SignInForm {
  return { ...form, codeStep: false, code: '', password: '', password2: '' };
}

const digitsOf = (code: string) => code.replace(/\s+/g, '');

type Checked = { error: string } | { body: Record<string, unknown> };

/** Sign in with a game account: both fields, and six digits once the code step is shown. */
export function signInRequest(form: SignInForm, deviceTrust: string | null): Checked {
  if (!form.username.trim() || !form.password) return { error: 'Enter your username and password.' };
  const digits = digitsOf(form.code);
  if (form.codeStep && !/^\d{6}$/.test(digits)) return { error: 'Enter the 6-digit code from your authenticator app.' };
  const body: Record<string, unknown> = { username: form.username.trim(), password: form.password };
  if (deviceTrust) body.device_trust = deviceTrust;
  if (form.codeStep) {
    body.code = digits;
    body.remember = form.remember;
  }
  return { body };
}

/** Register: the same password twice, of at least 8 characters. */
export function registerRequest(form: SignInForm): Checked {
  if (form.password !== form.password2) return { error: 'The passwords are not the same.' };
  if (form.password.length < 8) return { error: 'Passwords must be at least 8 characters long.' };
  return { body: { username: form.username.trim(), password: form.password } };
}

/** Recover: the same password twice; its length is the server's to judge. */
export function recoverRequest(form: SignInForm): Checked {
  if (form.password !== form.password2) return { error: 'The passwords are not the same.' };
  return { body: { username: form.username.trim(), recovery_code: form.recoveryCode.trim(), password: form.password } };
}

/** The recovery codes of a register answer (none when absent). */
export function recoveryCodesOf(answer: unknown): string[] {
  const codes = (answer as { recovery_codes?: unknown } | null)?.recovery_codes;
  return Array.isArray(codes) ? codes.filter((c): c is string => typeof c === 'string') : [];
}

/** Whether the answer asks for the authenticator step. */
export function needsCode(answer: unknown): boolean {
  return !!(answer as { twofa_required?: unknown } | null)?.twofa_required;
}
