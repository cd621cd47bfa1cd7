// The sign-in flow and two-factor rules, as tables.
import { expect, test } from 'vitest';
import { EMPTY_FORM, afterModeChange, recoverRequest, recoveryCodesOf, registerRequest, signInRequest } from '../../src/features/sign-in/model';
import { forgottenText, sixDigitCode, turnOffCode } from '../../src/features/settings/twoFactorModel';

const form = (f: Partial<typeof EMPTY_FORM>) => ({ ...EMPTY_FORM, ...f });

test.each([
  ['no password', form({ username: 'Wren' }), null, { error: 'Enter your username and password.' }],
  ['a blank name', form({ username: '  ', password: 'p' }), null, { error: 'Enter your username and password.' }],
  ['name trimmed, the stored trust token sent', form({ username: ' Wren ', password: 'p' }), 'dt', { body: { username: 'Wren', password: 'p', device_trust: 'dt' } }],
  ['a code with a space inside', form({ username: 'Wren', password: 'p', codeStep: true, code: '123 456', remember: true }), null, { body: { username: 'Wren', password: 'p', code: '123456', remember: true } }],
  ['five digits at the code step', form({ username: 'Wren', password: 'p', codeStep: true, code: '12345' }), null, { error: 'Enter the 6-digit code from your authenticator app.' }],
])('sign in: %s', (_, f, trust, expected) => expect(signInRequest(f, trust)).toEqual(expected));

test.each([
  ['different passwords', registerRequest(form({ password: 'eight888', password2: 'eight889' })), { error: 'The passwords are not the same.' }],
  ['seven characters', registerRequest(form({ password: 'seven77', password2: 'seven77' })), { error: 'Passwords must be at least 8 characters long.' }],
  ['a register body', registerRequest(form({ username: ' New ', password: 'eight888', password2: 'eight888' })), { body: { username: 'New', password: 'eight888' } }],
  ['recover leaves the length to the server', recoverRequest(form({ username: 'W', recoveryCode: ' ab-cd ', password: 'short', password2: 'short' })), { body: { username: 'W', recovery_code: 'ab-cd', password: 'short' } }],
  ['recover with different passwords', recoverRequest(form({ password: 'a', password2: 'b' })), { error: 'The passwords are not the same.' }],
])('%s', (_, got, expected) => expect(got).toEqual(expected));

test('changing mode clears the code step, the code and both passwords; names stay', () => {
  const f = form({ username: 'Wren', password: 'p', password2: 'p', code: '1', codeStep: true, recoveryCode: 'rc' });
  expect(afterModeChange(f)).toEqual(form({ username: 'Wren', recoveryCode: 'rc' }));
  expect([recoveryCodesOf({ recovery_codes: ['a', 'b'] }), recoveryCodesOf({}), recoveryCodesOf(null)]).toEqual([['a', 'b'], [], []]);
});

test.each([
  [sixDigitCode('12 34 56'), { code: '123456' }],
  [sixDigitCode('12345a'), { error: 'Enter the 6-digit code from your app.' }],
  [turnOffCode('  abcd-efgh '), { code: 'abcd-efgh' }],
  [turnOffCode('   '), { error: 'Enter a code from your app or a backup code.' }],
])('two-factor code rule %#', (got, expected) => expect(got).toEqual(expected));

test('forgotten devices are counted', () => {
  expect([0, 1, 3].map(forgottenText)).toEqual(['No remembered devices.', 'Forgot 1 remembered device.', 'Forgot 3 remembered devices.']);
});
