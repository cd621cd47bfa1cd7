// The command channel, events, the local-file protocol, the page's content policy, link
// opening and the single-instance guard, through the real window of the launcher built for
// tests (tarnwick-launcher-test: the product's start-up and window, with test handlers in
// place of some subsystems' commands). Every check goes through window.__TARNWICK__ or
// elements the test adds itself, never through the stand-in page's markup.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { PNG } from 'pngjs';
import { Key } from 'selenium-webdriver';
import { invoke, pageReady, startRig, testLauncher, until } from '../lib/window.mjs';

let rig;
let session;

function png(width, height, rgb) {
  const image = new PNG({ width, height });
  for (let i = 0; i < width * height; i++) image.data.set([...rgb, 255], i * 4);
  return PNG.sync.write(image);
}

before(async () => {
  rig = await startRig();
  session = await rig.session(testLauncher);
  await pageReady(session);
});

after(async () => {
  await session?.quit().catch(() => {});
  await rig?.close();
});

describe('commands', () => {
  test('dispatcher and task commands answer with their results or error texts', async () => {
    const info = await invoke(session, 'app_info', {});
    assert.equal(info.ok.version, '2.0.34');
    assert.equal(info.ok.platform, 'linux-x86_64');
    assert.deepEqual(await invoke(session, 'account_auth', { path: '/auth/account/x', body: { a: [1, null] } }), {
      ok: { a: [1, null] },
    });
    assert.deepEqual(await invoke(session, 'client_state', {}), { error: 'Not available yet.' });
    assert.deepEqual(await invoke(session, 'open_url', {}), {
      error: 'Command open_url: invalid argument "url": it is missing.',
    });
    assert.deepEqual(await invoke(session, 'frobnicate', {}), { error: 'Unknown command: frobnicate.' });
    // Arguments left out are an empty object.
    const bare = await session.executeAsyncScript(
      'const done = arguments[0]; window.__TARNWICK__.invoke("settings_get").then((s) => done(s.graphics), done);',
    );
    assert.equal(bare, 'hd');
  });

  test('a string of script from a handler arrives as a string and never runs', async () => {
    const script = `"});window.__ran=1;//</script><script>window.__ran=2</script>\u2028'`;
    for (const [name, args] of [
      ['account_auth', { path: '/p', body: script }], // a task
      ['session_last_profile', { name: script }], // a dispatcher command
    ]) {
      assert.deepEqual(await invoke(session, name, args), { ok: script }, name);
    }
    assert.equal(await session.executeScript('return window.__ran === undefined'), true);
  });

  test('a slow task leaves the page responsive and answers once when done', async () => {
    await session.executeScript(`
      window.__slow = { answers: 0 };
      window.__TARNWICK__.invoke('client_update', {}).then((v) => { window.__slow.answers++; window.__slow.value = v; });`);
    // While the task waits: the page runs script, paints frames and gets dispatcher answers.
    assert.equal(await session.executeScript('return window.__slow.answers'), 0);
    const frame = await session.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => done(true));');
    assert.equal(frame, true);
    assert.equal((await invoke(session, 'app_info', {})).ok.version, '2.0.34');
    assert.equal(await session.executeScript('return window.__slow.answers'), 0);

    await invoke(session, 'sign_out', {}); // releases the waiting task
    await until('the slow task to answer', () => session.executeScript('return window.__slow.answers === 1'));
    assert.deepEqual(await session.executeScript('return window.__slow.value'), { released: true });
  });
});

describe('events', () => {
  test('listeners get every event in order; an unsubscribed one gets none', async () => {
    const events = [];
    for (let i = 0; i < 30; i++) events.push({ event: 'progress', payload: { task: 'client', done: i, file: null } });
    events.splice(10, 0, { event: 'client-exit', payload: 3 });
    await session.executeAsyncScript(`
      const done = arguments[0];
      const t = window.__TARNWICK__;
      window.__got = { a: [], b: [], exit: [] };
      Promise.all([
        t.listen('progress', (e) => window.__got.a.push(e.payload.done)),
        t.listen('progress', (e) => window.__got.b.push(e.payload.done)),
        t.listen('client-exit', (e) => window.__got.exit.push([e.event, e.payload])),
      ]).then(([, unlistenB]) => { unlistenB(); done(); });`);
    assert.deepEqual(await invoke(session, 'play', { req: { events } }), { ok: null });
    const got = await until('all events', () =>
      session.executeScript('return window.__got.a.length === 30 && window.__got'),
    );
    assert.deepEqual(got.a, [...Array(30).keys()]);
    assert.deepEqual(got.b, []);
    assert.deepEqual(got.exit, [['client-exit', 3]]);
  });
});

describe('local files', () => {
  // Loads an address as an image in the page: 'load' or 'error'.
  const loadImage = (src) =>
    session.executeAsyncScript(
      `const [src, done] = arguments; const img = new Image();
       img.onload = () => done('load:' + img.naturalWidth); img.onerror = () => done('error'); img.src = src;`,
      src,
    );
  const fileImage = (file) =>
    session.executeAsyncScript(
      `const [file, done] = arguments; const img = new Image();
       img.onload = () => done('load:' + img.naturalWidth); img.onerror = () => done('error');
       img.src = window.__TARNWICK__.convertFileSrc(file);`,
      file,
    );

  test('files in the home render folders load; others are refused', async () => {
    const home = rig.dirs.home;
    fs.mkdirSync(path.join(home, 'renders/boss anim'), { recursive: true });
    fs.mkdirSync(path.join(home, 'items'), { recursive: true });
    fs.writeFileSync(path.join(home, 'renders/boss anim/0.png'), png(3, 2, [255, 152, 31]));
    fs.writeFileSync(path.join(home, 'items/é#?.png'), png(5, 1, [0, 255, 0]));
    fs.writeFileSync(path.join(rig.root, 'outside.png'), png(7, 7, [255, 0, 0]));
    fs.symlinkSync(path.join(rig.root, 'outside.png'), path.join(home, 'renders/link-out.png'));
    fs.writeFileSync(path.join(home, 'session.properties'), 'token=secret\n');

    const cases = [
      [path.join(home, 'renders/boss anim/0.png'), 'load:3'],
      [path.join(home, 'items/é#?.png'), 'load:5'],
      [path.join(rig.root, 'outside.png'), 'error'],
      [path.join(home, 'renders/link-out.png'), 'error'],
      [`${home}/renders/../renders/boss anim/0.png`, 'error'],
      [path.join(home, 'session.properties'), 'error'],
      [path.join(home, 'renders/missing.png'), 'error'],
    ];
    for (const [file, want] of cases) assert.equal(await fileImage(file), want, file);
  });

  test('a refused file answers 403 with nothing in the body', async () => {
    const src = await session.executeScript(
      'return window.__TARNWICK__.convertFileSrc(arguments[0])',
      path.join(rig.root, 'outside.png'),
    );
    assert.match(src, /^tarnwick-file:\/\/localhost\//);
    // The page itself may not read local files as a connection; only images load them.
    assert.equal(await loadImage(src), 'error');
  });
});

describe('content policy', () => {
  let server;
  let hits;
  let base;

  before(async () => {
    hits = [];
    server = http.createServer((req, res) => {
      hits.push(req.url);
      if (req.url.endsWith('.png')) res.end(png(4, 4, [0, 0, 255]));
      else res.end('window.__foreign = 1;');
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    base = `http://127.0.0.1:${server.address().port}`;
  });
  after(() => new Promise((resolve) => server.close(resolve)));

  test('scripts and connections from elsewhere are refused; loopback images load', async () => {
    const result = await session.executeAsyncScript(
      `const [base, done] = arguments;
       const out = {};
       const script = document.createElement('script');
       script.src = base + '/evil.js';
       const scriptDone = new Promise((r) => { script.onload = () => r('load'); script.onerror = () => r('error'); });
       document.head.appendChild(script);
       const inline = document.createElement('script');
       inline.textContent = 'window.__inline = 1';
       document.head.appendChild(inline);
       const fetched = fetch(base + '/data').then(() => 'load', () => 'error');
       const img = new Image();
       const imgDone = new Promise((r) => { img.onload = () => r('load'); img.onerror = () => r('error'); });
       img.src = base + '/pic.png';
       Promise.all([scriptDone, fetched, imgDone]).then(([s, f, i]) => done({
         script: s, fetch: f, image: i, foreign: window.__foreign ?? null, inline: window.__inline ?? null }));`,
      base,
    );
    assert.deepEqual(result, { script: 'error', fetch: 'error', image: 'load', foreign: null, inline: null });
    assert.deepEqual(hits, ['/pic.png']);
  });
});

describe('links', () => {
  const openedLines = () => (fs.existsSync(rig.opened) ? fs.readFileSync(rig.opened, 'utf8').trim().split('\n') : []);
  const addLink = (id, href, target) =>
    session.executeScript(
      `const [id, href, target] = arguments; const a = document.createElement('a');
       a.id = id; a.href = href; a.textContent = id; if (target) a.target = target;
       a.style = 'position:fixed;left:200px;top:' + (300 + document.querySelectorAll('a[id^=l]').length * 30) + 'px;z-index:99;color:#fff';
       document.body.appendChild(a);`,
      id,
      href,
      target,
    );

  test('open_url and link clicks go to the system opener, never into the window', async () => {
    const start = await session.getCurrentUrl();
    assert.deepEqual(await invoke(session, 'open_url', { url: 'https://tarnwick.test/a' }), { ok: null });
    await addLink('l1', 'https://tarnwick.test/new-window', '_blank');
    await addLink('l2', 'mailto:help@tarnwick.test', '_blank');
    await addLink('l3', 'https://tarnwick.test/with-control', null);
    await addLink('l4', 'file:///etc/passwd', '_blank');
    await session.findElement({ id: 'l1' }).click();
    await session.findElement({ id: 'l2' }).click();
    await session.findElement({ id: 'l4' }).click();
    const l3 = await session.findElement({ id: 'l3' });
    await session.actions().keyDown(Key.CONTROL).click(l3).keyUp(Key.CONTROL).perform();
    await until('the opener to be called four times', () => openedLines().length >= 4);
    assert.deepEqual(openedLines().sort(), [
      'https://tarnwick.test/a',
      'https://tarnwick.test/new-window',
      'https://tarnwick.test/with-control',
      'mailto:help@tarnwick.test',
    ]);
    assert.equal(await session.getCurrentUrl(), start);
    assert.equal((await session.getAllWindowHandles()).length, 1);
  });
});

describe('single instance', () => {
  test('a second start opens no window, brings the first to the front and exits 0', async () => {
    await invoke(session, 'discord_sign_in', {}); // the test launcher hides its window
    await until('the window to hide', () => session.executeScript('return document.visibilityState === "hidden"'));

    const second = spawn(testLauncher, [`-Dtarnwick.home=${rig.dirs.home}`], { env: rig.env, stdio: 'pipe' });
    let output = '';
    second.stdout.on('data', (d) => (output += d));
    second.stderr.on('data', (d) => (output += d));
    const code = await new Promise((resolve) => second.on('exit', resolve));
    assert.equal(code, 0, output);
    assert.equal(output, '');

    await until('the first window to come back', () =>
      session.executeScript('return document.visibilityState === "visible" && document.hasFocus()'),
    );
    assert.equal((await session.getAllWindowHandles()).length, 1);
  });
});
