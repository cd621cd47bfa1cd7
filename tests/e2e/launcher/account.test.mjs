// The product launcher in its real window against a real development server: the page boots,
// a player registers and signs in with a game account, and the title bar's buttons act on the
// window as the window manager sees it (iconified, maximised, closed).
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { By } from 'selenium-webdriver';
import { click, fill, find, heading, signInWithAccount, waitForText } from '../lib/page.mjs';
import { saveWindowShot } from '../lib/shots.mjs';
import { launcherSuite } from '../lib/suite.mjs';
import { launcher, until } from '../lib/window.mjs';
import {
  clickOnScreen,
  doubleClickOnScreen,
  dragOnScreen,
  windowAtRest,
  windowGeometry,
  windowState,
  windowsTitled,
} from '../lib/x11.mjs';

const USER = 'Ada Frost';
const PASSWORD = 'correct horse 42';

let server;
let rig;
let session;

launcherSuite({}, (s) => ({ server, rig, session } = s));

const sessionFile = () => path.join(rig.dirs.home, 'session.properties');
const storedSession = () => {
  try {
    return fs.readFileSync(sessionFile(), 'utf8').match(/^session=(.+)$/m)?.[1] ?? null;
  } catch {
    return null;
  }
};

function theWindow() {
  const ids = windowsTitled(rig.display, 'Tarn-Wick');
  assert.equal(ids.length, 1, `one launcher window on the display, found ${ids.length}`);
  return ids[0];
}

const dialogTitle = () => session.executeScript('return document.getElementById("dialog-title")?.textContent ?? null');
const dialogShown = (title) => until(`the dialog "${title}"`, async () => (await dialogTitle()) === title);

async function accountName() {
  return (await find(session, By.css('.account-name'), 'the account menu')).getText();
}

test('the page boots in the window to the sign-in screen', async () => {
  await until('the sign-in screen', async () => (await heading(session)) === 'Welcome to Tarn Wick');
  const bar = await session.executeScript('return document.querySelector(".titlebar").innerText');
  assert.match(bar, /Tarn-Wick\s+Launcher 2\.0\.34/);
  // The page asked the core, which asked the devserver: the server's answers show up.
  await until('the launcher update check', () => server.requests.some((l) => l.includes('/downloads/launcher/latest.json')));
  await saveWindowShot(rig, session, 'launcher-signin.png');
});

test('register through the page, see the recovery codes, and land signed in', async () => {
  await click(session, 'Create an account');
  assert.equal(await heading(session), 'Create a Tarn-Wick account');
  await fill(session, 'Username (3 to 12 letters, numbers, spaces)', USER);
  await fill(session, 'Password (at least 8 characters)', PASSWORD);
  await fill(session, 'Password again', PASSWORD + 'x');
  await click(session, 'Create account');
  await waitForText(session, 'The passwords are not the same.');
  await fill(session, 'Password again', PASSWORD);
  await click(session, 'Create account');

  await until('the recovery codes', async () => (await heading(session)) === 'Your recovery codes');
  const codes = await session.executeScript(
    'return [...document.querySelectorAll("[aria-label=\'Recovery codes\'] li")].map((li) => li.textContent)',
  );
  assert.equal(codes.length, 8);
  for (const code of codes) assert.match(code, /^[A-Z0-9]{5}-[A-Z0-9]{5}$/);
  await click(session, 'I have saved them');

  // A password-only account is asked to turn on two-factor; "Later" leaves it.
  await dialogShown('Secure your account');
  await click(session, 'Later');
  // Then, once per account on this computer, the creator-code prompt.
  await dialogShown('Got a creator code?');
  await click(session, 'Skip');
  await until('no dialog', async () => (await dialogTitle()) === null);
  assert.equal(await accountName(), USER);
  assert.equal(await session.executeScript('return document.querySelector(".account-kind").textContent'), 'Tarn-Wick account');
  // The core keeps the session the server gave, readable by its owner only.
  assert.ok(storedSession(), 'session.properties holds the session');
  assert.equal(fs.statSync(sessionFile()).mode & 0o777, 0o600);
});

test('sign out, a wrong password is refused with the server text, the right one signs in', async () => {
  await (await find(session, By.css('.account-btn'), 'the account menu')).click();
  await click(session, 'Sign out');
  await until('the sign-in screen', async () => (await heading(session)) === 'Welcome to Tarn Wick');
  await until('the stored session to be gone', () => storedSession() === null);
  assert.ok(server.requests.some((l) => /POST \/auth\/logout 200/.test(l)), server.requests.join('\n'));

  await signInWithAccount(session, USER, 'not the password');
  await waitForText(session, 'Wrong username or password.');
  assert.equal(await heading(session), 'Tarn-Wick account');

  await fill(session, 'Password', PASSWORD);
  await click(session, 'Sign in');
  await until('the home screen', () => session.executeScript('return !!document.querySelector("[data-screen=home]")'));
  await dialogShown('Secure your account'); // still password-only; the creator code was asked already
  await click(session, 'Later');
  await until('no dialog', async () => (await dialogTitle()) === null);
  assert.equal(await accountName(), USER);
  assert.ok(storedSession());
  // The home screen after a real sign-in: world status and the Play panel.
  await waitForText(session, 'Online');
  await waitForText(session, 'Play Now');
  await saveWindowShot(rig, session, 'launcher-home.png');
});

test('Minimise iconifies the window; a second start brings it back', async () => {
  const id = theWindow();
  assert.equal(windowState(rig.display, id).iconic, false);
  await clickOnScreen(rig.display, id, session, '.titlebar button[aria-label="Minimise"]');
  await until('the window to be iconified', () => windowState(rig.display, id).iconic);

  // The player starts the launcher again: no second window, the first comes back.
  const second = spawnSync(launcher, [`-Dtarnwick.home=${rig.dirs.home}`, ...server.launcherArgs], {
    env: rig.env,
    encoding: 'utf8',
    timeout: 30000,
  });
  assert.equal(second.status, 0, second.stderr);
  await until('the window to be restored', () => !windowState(rig.display, id).iconic);
  assert.deepEqual(windowsTitled(rig.display, 'Tarn-Wick'), [id]);
});

test('Maximise, or a double press on the title bar, fills the screen and restores the window', async () => {
  const id = theWindow();
  const before = await windowAtRest(rig.display, id, session);
  assert.deepEqual([before.width, before.height], [1280, 830]);
  const maximise = () => clickOnScreen(rig.display, id, session, '.titlebar button[aria-label="Maximise"]');
  const fillsScreen = () => {
    const g = windowGeometry(rig.display, id);
    return g.x === 0 && g.y === 0 && g.width === 1920 && g.height === 1080;
  };
  const restored = () => {
    const g = windowGeometry(rig.display, id);
    return g.x === before.x && g.y === before.y && g.width === before.width && g.height === before.height;
  };

  await maximise();
  await until('the window to be maximised', () => windowState(rig.display, id).maximized);
  await until('the window to fill the screen', fillsScreen);
  // The page follows the window: it is laid out for the whole screen.
  await until('the page to fill the window', async () => (await session.executeScript('return window.innerWidth')) === 1920);
  await saveWindowShot(rig, session, 'launcher-maximised.png');

  await maximise();
  await until('the window to be restored', () => !windowState(rig.display, id).maximized);
  await until('the window to take its old place', restored);

  // A double press on the title bar does the same, as on any window's title. Each press is
  // aimed once the window has settled and the page is laid out at its new size.
  await doubleClickOnScreen(rig.display, id, session, '.titlebar-space');
  await until('a double press to maximise', () => windowState(rig.display, id).maximized);
  await until('the window to fill the screen after a double press', fillsScreen);
  await doubleClickOnScreen(rig.display, id, session, '.titlebar-space');
  await until('a second double press to restore', () => !windowState(rig.display, id).maximized);
  await until('the window to take its old place again', restored);
});

test('dragging the title bar moves the window; its buttons do not', async () => {
  const id = theWindow();
  const before = await windowAtRest(rig.display, id, session);
  await dragOnScreen(rig.display, id, session, '.titlebar-space', -150, 60);
  const moved = await windowAtRest(rig.display, id, session);
  assert.deepEqual(moved, { x: before.x - 150, y: before.y + 60, width: before.width, height: before.height });
  // A plain click on the bar, and a press on a button that slides off it, are no drag.
  await clickOnScreen(rig.display, id, session, '.titlebar-space');
  assert.deepEqual(await windowAtRest(rig.display, id, session), moved);
  await dragOnScreen(rig.display, id, session, '.titlebar button[aria-label="Maximise"]', 0, 80, { follow: false });
  assert.deepEqual(await windowAtRest(rig.display, id, session), moved);
  assert.equal(windowState(rig.display, id).maximized, false);
});

test('Close ends the launcher', async () => {
  const id = theWindow();
  const { pid } = windowState(rig.display, id);
  assert.ok(pid > 0, 'the window names its process');
  const alive = () => {
    try {
      // A process that ended but is not yet reaped by its parent (the driver) counts as ended.
      return !/^\d+ \(.*\) Z/.test(fs.readFileSync(`/proc/${pid}/stat`, 'utf8'));
    } catch {
      return false;
    }
  };
  assert.ok(alive());
  await clickOnScreen(rig.display, id, session, '.titlebar button[aria-label="Close"]', { awaitPage: false });
  await until('the launcher process to end', () => !alive());
  await until('the window to be gone', () => windowsTitled(rig.display, 'Tarn-Wick').length === 0);
  session = null; // nothing left to quit
});
