// The set-up every launcher-window suite shares: a development server (with the suite's account
// registered when it names one), a display with a window manager, and the launcher's window on
// that server's addresses, all torn down after the suite.
import assert from 'node:assert/strict';
import { after, before } from 'node:test';
import { startDevserver } from './devserver.mjs';
import { answerDialog, signInWithAccount } from './page.mjs';
import { launcher, pageReady, startRig } from './window.mjs';

/**
 * Hands `{ server, rig, session }` to `take` as each of them comes up (the root hooks of a
 * file run side by side, so a second hook could not wait for this one). `prepare()` runs once
 * the display and home exist, before the launcher starts.
 */
export function launcherSuite({ user, password, env, prepare } = {}, take) {
  const suite = { server: null, rig: null, session: null };
  before(async () => {
    suite.server = await startDevserver();
    take(suite);
    if (user) {
      const registered = await suite.server.call('POST', '/auth/account/register', { username: user, password });
      assert.equal(registered.status, 200, registered.text);
    }
    suite.rig = await startRig({ windowManager: true, env });
    take(suite);
    await prepare?.();
    suite.session = await suite.rig.session(launcher, suite.server.launcherArgs);
    take(suite);
    await pageReady(suite.session);
  });
  after(async () => {
    await suite.session?.quit().catch(() => {});
    await suite.rig?.close();
    await suite.server?.stop();
  });
}

// Signs a new account in and answers the two questions a first sign-in asks.
export async function signInFirstTime(session, username, password) {
  await signInWithAccount(session, username, password);
  await answerDialog(session, 'Secure your account', 'Later');
  await answerDialog(session, 'Got a creator code?', 'Skip');
}
