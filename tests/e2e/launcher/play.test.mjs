// Play in the product launcher's real window against a real development server: the demo
// client is installed, started on the machine's JVM and followed to its exit, with the Play
// panel's button, status line and progress bar tracking it; then the settings screen changes
// the memory, which the settings file holds and the next game gets.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { By } from 'selenium-webdriver';
import { demoJar } from '../lib/devserver.mjs';
import { click, find, recordEvents, recordedEvents, waitForText } from '../lib/page.mjs';
import { saveWindowShot } from '../lib/shots.mjs';
import { launcherSuite, signInFirstTime } from '../lib/suite.mjs';
import { until } from '../lib/window.mjs';
import { watchWindowState, windowState, windowsTitled } from '../lib/x11.mjs';

const USER = 'Bo Hale';
const PASSWORD = 'sleet and ember';
const EXIT = 3; // the demo client's exit status
const RUNS_MS = 2500; // how long the demo client runs

let server;
let rig;
let session;

const home = (name) => path.join(rig.dirs.home, name);
const sha256 = (file) => crypto.createHash('sha256').update(fs.readFileSync(file)).digest('hex');
// A properties file's keys, or none while it is missing.
function properties(file) {
  if (!fs.existsSync(file)) return {};
  return Object.fromEntries(
    fs
      .readFileSync(file, 'utf8')
      .split('\n')
      .filter((l) => l.includes('=') && !l.startsWith('#'))
      .map((l) => [l.slice(0, l.indexOf('=')), l.slice(l.indexOf('=') + 1)]),
  );
}
const settingsFile = () => JSON.parse(fs.readFileSync(home('launcher-v2-settings.json'), 'utf8'));
const clientLog = () => fs.readFileSync(home('client.log'), 'utf8');

// The demo client's process (java -jar <home>/dudadod-client.jar), while it runs.
function clientProcess() {
  const jar = home('dudadod-client.jar');
  for (const pid of fs.readdirSync('/proc').filter((n) => /^\d+$/.test(n))) {
    try {
      const args = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0');
      const at = args.indexOf('-jar');
      if (at >= 0 && args[at + 1] === jar) return Number(pid);
    } catch {} // ended while we looked
  }
  return null;
}

// Looks for the demo client's process every 20 ms from now on, beside whatever the test waits
// for: the game runs for a moment only, and a test that looked only after the page said
// "Started." could miss it on a loaded machine. `pid()` is the first one seen.
function watchClientProcess() {
  let seen = null;
  const timer = setInterval(() => (seen ??= clientProcess()), 20);
  return { pid: () => seen ?? (seen = clientProcess()), stop: () => clearInterval(timer) };
}

// Records every change of the Play panel as the player sees it: the button's label and
// state, the status line and its colour, and the progress bar (its label, "indeterminate", or
// null when none is shown). A MutationObserver in the page misses nothing between polls.
async function watchPlayPanel() {
  await session.executeScript(`
    const snap = () => {
      const button = document.querySelector('.play-btn');
      const status = document.querySelector('.play-status');
      const bar = document.querySelector('.play-panel [role=progressbar]');
      return {
        button: button?.textContent ?? null,
        disabled: button?.disabled ?? null,
        status: status?.textContent ?? null,
        tone: (status?.className.match(/tone-(\\w+)/) ?? [])[1] ?? null,
        bar: bar ? (bar.querySelector('.progress-label')?.textContent ?? 'indeterminate') : null,
      };
    };
    window.__panel = [snap()];
    window.__panelObserver?.disconnect();
    window.__panelObserver = new MutationObserver(() => {
      const s = snap();
      if (JSON.stringify(s) !== JSON.stringify(window.__panel.at(-1))) window.__panel.push(s);
    });
    window.__panelObserver.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
  `);
}
const panelHistory = () => session.executeScript('return window.__panel');

// `wanted` appear in `seen` in this order (others may come between).
function assertInOrder(seen, wanted, what) {
  let i = 0;
  for (const s of seen) if (i < wanted.length && s === wanted[i]) i++;
  assert.equal(i, wanted.length, `${what}: wanted ${JSON.stringify(wanted)} in order, saw ${JSON.stringify(seen)}`);
}

launcherSuite({
  user: USER,
  password: PASSWORD,
  env: { TARNWICK_DEMO_EXIT: String(EXIT), TARNWICK_DEMO_DELAY_MS: String(RUNS_MS) },
}, (s) => ({ server, rig, session } = s));

test('a fresh home gets the client at boot; signed in, the Play panel says it is current', async () => {
  // The page starts the client update at boot because nothing is installed.
  await until('the boot install', () => properties(home('installed.properties')).version === '1.0.0', 30000).catch(
    (e) => assert.fail(`${e.message}; requests: ${server.requests.join(', ')}`),
  );
  assert.equal(sha256(home('dudadod-client.jar')), sha256(demoJar));

  await signInFirstTime(session, USER, PASSWORD);
  await waitForText(session, 'Client up to date');
  const play = await find(session, By.css('.play-btn'), 'the Play button');
  assert.equal(await play.getText(), 'Play Now');
});

test('Play with the 2011 visuals installs a newly published client, starts it and follows it to its exit', async (t) => {
  // A new client release (a bigger jar, served slowly) appears while the launcher is open.
  const release = path.join(server.data, 'updates', 'files', 'dudadod-client-1.0.1.jar');
  fs.mkdirSync(path.dirname(release), { recursive: true });
  fs.copyFileSync(demoJar, release);
  const padding = path.join(rig.root, 'padding.bin');
  fs.writeFileSync(padding, crypto.randomBytes(3 << 20));
  execFileSync('zip', ['-q', '-0', '-j', release, padding]);
  fs.writeFileSync(
    path.join(server.data, 'updates', 'version.properties'),
    `version=1.0.1\nurl=${server.base}/updates/files/dudadod-client-1.0.1.jar\nsha256=${sha256(release)}\n`,
  );
  const fault = await server.call('POST', '/__test/faults', {
    path: '/updates/files/dudadod-client-1.0.1.jar',
    kind: 'slow',
    chunk: 131072,
    delay_ms: 100,
  });
  assert.equal(fault.status, 200, fault.text);

  await recordEvents(session, ['client-exit']);
  await watchPlayPanel();
  const game = watchClientProcess();
  t.after(() => game.stop());
  await click(session, 'Play Now');

  // The chooser starts with the settings' choice (VALE, high detail).
  await until('the visuals chooser', () => session.executeScript('return document.getElementById("chooser-title")?.textContent === "Choose your visuals"'));
  const checked = () => session.executeScript('return document.querySelector(".play-looks [aria-checked=true]")?.dataset.look');
  assert.equal(await checked(), 'vale');
  await session.findElement(By.css('.play-look[data-look="634"]')).click();
  assert.equal(await checked(), '634');
  const hd = session.findElement(By.xpath('//label[normalize-space()="High detail"]/input'));
  assert.equal(await hd.isSelected(), true);
  await hd.click();
  assert.equal(await hd.isSelected(), false);
  await saveWindowShot(rig, session, 'launcher-chooser.png', { dimmed: true });
  await session.findElement(By.xpath('//div[contains(@class,"chooser-foot")]/button[normalize-space()="Play"]')).click();

  // A picture of the window while the download runs (its bar is checked from the record below).
  await waitForText(session, 'Downloading client 1.0.1', 30000);
  await saveWindowShot(rig, session, 'launcher-downloading.png');
  await waitForText(session, 'Started.', 60000);
  const afterPlay = server.requests.length;
  // The game runs: its process is there while the Play button is back.
  assert.ok(await until('the demo client process', () => game.pid(), 10000));
  game.stop();
  const history = await panelHistory();
  assert.deepEqual(history.at(-1), { button: 'Play Now', disabled: false, status: 'Started.', tone: 'yellow', bar: null });

  const exit = await until('client-exit', async () => (await recordedEvents(session)).find((e) => e.event === 'client-exit'), 20000);
  assert.equal(exit.payload, EXIT);
  assert.equal(clientProcess(), null);
  // The page handles the exit: it refreshes the client state and reloads the characters.
  await until('the page to reload the characters after the exit', () =>
    server.requests.slice(afterPlay).some((l) => /GET \/auth\/profiles 200/.test(l)),
  );
  assert.ok(server.requests.slice(afterPlay).some((l) => /GET \/updates\/version\.properties 200/.test(l)));

  // What the panel showed while Play ran.
  const during = history.filter((s) => s.button === 'Starting');
  assert.ok(during.length > 0 && during.every((s) => s.disabled), JSON.stringify(history));
  const statuses = history.map((s) => s.status).filter((s, i, all) => s !== all[i - 1]);
  assertInOrder(
    statuses,
    ['Starting...', 'Checking for updates...', 'Downloading client 1.0.1', 'Checking the client...', 'Signing in...', 'Starting the game...', 'Started.'],
    'the status line',
  );
  for (const s of history.filter((s) => s.button === 'Starting')) assert.equal(s.tone, 'yellow', JSON.stringify(s));
  // The download shows a bar labelled in megabytes that fills up; signing in and starting show none.
  const bars = history.filter((s) => s.status === 'Downloading client 1.0.1' && s.bar !== null).map((s) => s.bar);
  assert.ok(bars.length >= 5, `download progress: ${JSON.stringify(bars)}`);
  const total = (fs.statSync(release).size / 1e6).toFixed(1);
  for (const b of bars) assert.match(b, new RegExp(`^\\d+\\.\\d MB / ${total.replace('.', '\\.')} MB$`));
  const done = bars.map((b) => Number(b.split(' ')[0]));
  assert.deepEqual(done, [...done].sort((a, b) => a - b));
  for (const s of history.filter((s) => ['Signing in...', 'Starting the game...'].includes(s.status))) assert.equal(s.bar, null);

  // Really installed, and started with the chosen visuals, the account's name through the bridge.
  assert.equal(properties(home('installed.properties')).version, '1.0.1');
  assert.equal(sha256(home('dudadod-client.jar')), sha256(release));
  const log = clientLog();
  assert.match(log, /^demo-client: started$/m);
  for (const arg of ['-Xmx2048m', '-Dtarnwick.look=634', '-Dtarnwick.graphics=classic'])
    assert.ok(log.split('\n').includes(`argv: ${arg}`), `${arg} in\n${log}`);
  assert.match(log, new RegExp(`^bridge: account_id=\\d+ display_name=${USER} token-length=\\d+$`, 'm'));
  assert.match(log, new RegExp(`^exit: ${EXIT}$`, 'm'));
  assert.deepEqual({ look: settingsFile().look, graphics: settingsFile().graphics }, { look: '634', graphics: 'classic' });
  await saveWindowShot(rig, session, 'launcher-played.png');
});

async function choose(label, option) {
  const select = await find(session, By.css(`select[aria-label="${label}"]`), `the list "${label}"`);
  await select.findElement(By.xpath(`option[normalize-space()="${option}"]`)).click();
}

test('settings: memory and minimise-on-play are saved to the file and the next game gets them', async () => {
  await click(session, 'Settings');
  await waitForText(session, 'How much memory the game may use. More helps Lumen HD on big screens.');
  const options = await session.executeScript(
    'return [...document.querySelectorAll("select[aria-label=Memory] option")].map((o) => o.textContent)',
  );
  assert.deepEqual(options, ['512 MB', '768 MB', '1 GB', '1.5 GB', '2 GB', '3 GB', '4 GB']);
  await choose('Memory', '3 GB');
  await until('the memory in the settings file', () => settingsFile().memoryMb === 3072);
  await choose('When the game starts', 'Minimise the launcher');
  await until('minimise-on-play in the settings file', () => settingsFile().closeOnPlay === true);
  // Nothing else changed on the way.
  assert.deepEqual(
    { look: settingsFile().look, graphics: settingsFile().graphics, channel: settingsFile().channel },
    { look: '634', graphics: 'classic', channel: 'stable' },
  );
  await saveWindowShot(rig, session, 'launcher-settings.png');

  // The next game: the chooser remembers the visuals, Enter plays, the launcher gets out of the
  // way while the game runs and comes back when it ends.
  await click(session, 'Home');
  await session.executeScript('window.__recorded.length = 0'); // the recorder stays; its past goes
  await click(session, 'Play Now');
  await until('the chooser with the remembered visuals', () =>
    session.executeScript('return document.querySelector(".play-looks [aria-checked=true]")?.dataset.look === "634"'),
  );
  assert.equal(await session.findElement(By.xpath('//label[normalize-space()="High detail"]/input')).isSelected(), false);
  // The chooser puts the focus on the chosen card, where Enter plays.
  await until('the focus on the chosen card', () =>
    session.executeScript('return document.activeElement?.getAttribute("aria-checked") === "true"'),
  );
  const [id] = windowsTitled(rig.display, 'Tarn-Wick');
  const watch = await watchWindowState(rig.display, id);
  try {
    await session.switchTo().activeElement().sendKeys('\uE007'); // Enter on the chosen card
    // Recorded as X announces it: the game runs for a moment only, and a loaded machine can
    // let the whole of it pass between two polls.
    await until('the launcher to be minimised while the game runs', () => watch.states().includes('Iconic'), 30000);
    await until('client-exit', async () => (await recordedEvents(session)).some((e) => e.event === 'client-exit'), 20000);
    await until('the launcher window to come back', () => {
      const states = watch.states();
      return states.lastIndexOf('Normal') > states.indexOf('Iconic') && !windowState(rig.display, id).iconic;
    });
  } finally {
    watch.stop();
  }
  const log = clientLog();
  assert.ok(log.split('\n').includes('argv: -Xmx3072m'), log);
  assert.ok(log.split('\n').includes('argv: -Dtarnwick.memory=3072'), log);
});
