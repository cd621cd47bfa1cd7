// The window's idle CPU: the launcher in mock mode on each screen, nothing touched and the pointer
// away from the window, against a bare WebKitGTK window (tw-bare-window) on a static page, both on
// one private X display in the same run. Each is measured from /proc over the program and every
// process it started (the launcher's WebKit web and network processes).
//
// node bench/window/idle.mjs [--wm] [--seconds N]
//   --wm       openbox on the display (as the launcher suites have); without a window manager X
//              leaves iconify unanswered, so the minimised case is measured only with it
// Needs TW_LAUNCHER, TW_TEST_LAUNCHER (tests/e2e/lib/window.mjs), TW_BARE (tw-bare-window) and
// TW_STATIC (bench/window/static). TW_IDLE_SCREENS=a,b measures only the screens whose names
// hold one of those words. Prints one line per screen; ends 1 when a screen where nothing is
// meant to move, or the minimised window, costs more than the goal.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import { setTimeout as delay } from 'node:timers/promises';
import { launcher, pageReady, startRig, until } from '../../tests/e2e/lib/window.mjs';
import { windowState, windowsTitled } from '../../tests/e2e/lib/x11.mjs';

const args = process.argv.slice(2);
const withWm = args.includes('--wm');
const seconds = Number(args[args.indexOf('--seconds') + 1]) || 10;
const only = process.env.TW_IDLE_SCREENS?.split(',').filter(Boolean) ?? null;
const bare = process.env.TW_BARE;
const staticPage = process.env.TW_STATIC;
if (!bare || !fs.existsSync(bare)) throw new Error(`TW_BARE must name tw-bare-window (got ${bare})`);
if (!staticPage || !fs.existsSync(staticPage)) throw new Error(`TW_STATIC must name the static page's folder (got ${staticPage})`);
// Percent of one CPU that a screen where nothing moves may cost, and a minimised window.
const GOAL = 2;
const MINIMISED_GOAL = 0.5;
// Mock answers come within a second of entering a screen; what runs after that counts, as a
// player sees it (the floors, which load nothing, start once their page has settled).
const ENTER_MS = 1500;
const SETTLE_MS = 5000;
// GTK's default gtk-cursor-blink-timeout: a focused field stops blinking after it.
const BLINK_TIMEOUT_MS = 10_000;

// Every screen of mock mode. `moves` says what is meant to move there: its cost is reported, not
// held to the goal.
const SCREENS = [
  { name: 'home, creator-code question', route: '/home', question: true },
  { name: 'home', route: '/home' },
  { name: 'store', route: '/store', moves: 'limited offers count down each second' },
  { name: 'store item', route: '/store/item/101', moves: 'limited offers count down each second' },
  { name: 'token packs', route: '/store/tokens' },
  { name: 'bonds', route: '/store/bonds' },
  { name: 'my shop', route: '/store/my-shop', moves: 'the end time counts down each second' },
  { name: 'hiscores', route: '/hiscores', moves: 'the first place sparkles; podium models spin' },
  { name: 'vote', route: '/vote' },
  { name: 'market', route: '/market' },
  { name: 'news', route: '/news' },
  { name: 'friends', route: '/friends' },
  { name: 'wiki', route: '/page/wiki' },
  { name: 'content page', route: '/page/events', moves: 'a spinning model; a countdown' },
  { name: 'settings', route: '/settings' },
];

// ---- CPU time from /proc ----

function parentOf(pid) {
  try {
    const text = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return Number(text.slice(text.lastIndexOf(')') + 2).split(' ')[1]);
  } catch {
    return -1; // gone
  }
}

// Nanoseconds a process has run, summed over its threads (schedstat counts in nanoseconds; the
// clock ticks of /proc/PID/stat are too coarse for a window that idles).
function runNs(pid) {
  let tasks;
  try {
    tasks = fs.readdirSync(`/proc/${pid}/task`);
  } catch {
    return 0;
  }
  let ns = 0;
  for (const t of tasks) {
    try {
      ns += Number(fs.readFileSync(`/proc/${pid}/task/${t}/schedstat`, 'utf8').split(' ')[0]);
    } catch {
      // a thread that ended meanwhile
    }
  }
  return ns;
}

// The process and all its descendants, each with its run time so far.
function familyNs(root) {
  const parents = new Map();
  for (const e of fs.readdirSync('/proc')) if (/^\d+$/.test(e)) parents.set(Number(e), parentOf(e));
  const out = [root];
  for (let i = 0; i < out.length; i++) for (const [pid, ppid] of parents) if (ppid === out[i]) out.push(pid);
  return new Map(out.map((pid) => [pid, runNs(pid)]));
}

// Percent of one CPU the family of `root` used over `secs` seconds. A thread that ends within
// the span takes its time with it, so the figure can come out low, never high.
async function cpuPercent(root, secs) {
  const before = familyNs(root);
  const t0 = process.hrtime.bigint();
  await delay(secs * 1000);
  const after = familyNs(root);
  const wall = Number(process.hrtime.bigint() - t0);
  let ns = 0;
  for (const [pid, v] of after) ns += Math.max(0, v - (before.get(pid) ?? 0));
  return (100 * ns) / wall;
}

// ---- the display and the page ----

// The pointer in the screen's far corner, outside the centred window: no hover anywhere.
function pointerAway(display) {
  execFileSync('xdotool', ['mousemove', '--sync', '1919', '1079'], { env: { ...process.env, DISPLAY: display } });
}

// What the page keeps running, for the report: CSS animations now, and over one second the
// animation frames asked for and the changes to the document.
function probe(session) {
  return session.executeAsyncScript(`
    const done = arguments[0];
    const anims = new Set(document.getAnimations().filter((a) => a.playState === 'running').map((a) => a.animationName || a.transitionProperty || 'animation'));
    if (!window.__twIdle) {
      const raf = window.requestAnimationFrame.bind(window);
      const seen = (window.__twIdle = { frames: 0, changes: 0 });
      window.requestAnimationFrame = (f) => (seen.frames++, raf(f));
      new MutationObserver((m) => (seen.changes += m.length)).observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
    }
    const seen = window.__twIdle;
    const [f0, c0] = [seen.frames, seen.changes];
    setTimeout(() => done({ anims: [...anims], frames: seen.frames - f0, changes: seen.changes - c0 }), 1000);
  `);
}

const questionOpen = (session) => session.executeScript('return !!document.querySelector("[role=dialog]");');
const escape = (session) =>
  session.executeScript('document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));');

async function goTo(session, route) {
  if (await questionOpen(session)) {
    await escape(session);
    await until('the question to close', async () => !(await questionOpen(session)));
  }
  await session.executeScript('location.hash = "#" + arguments[0];', route);
  await until(`the route ${route}`, () => session.executeScript('return location.hash === "#" + arguments[0];', route));
}

function describe(seen) {
  const parts = [];
  if (seen.anims.length) parts.push(`animations ${seen.anims.join(', ')}`);
  if (seen.frames) parts.push(`${seen.frames} animation frames a second`);
  if (seen.changes) parts.push(`${seen.changes} document changes a second`);
  return parts.join('; ') || 'nothing runs';
}

// ---- one run ----

const rig = await startRig({ windowManager: withWm });
const rows = [];
const row = (r) => {
  rows.push(r);
  console.log(`  ${r.name}: ${r.percent.toFixed(2)} %${r.seen ? ` (${describe(r.seen)})` : ''}`);
};
try {
  // The same dead addresses as the start-up benchmark: mock mode needs no server.
  const dead = 'http://127.0.0.1:9';
  const session = await rig.session(launcher, [
    '-Dtarnwick.mock=true',
    `-Dtarnwick.api=${dead}`,
    `-Dtarnwick.manifest=${dead}/version.properties`,
    `-Dtarnwick.launcherfeed=${dead}/latest.json`,
  ]);
  try {
    await pageReady(session);
    const pid = Number(execFileSync('pgrep', ['-o', '-f', `tarnwick.home=${rig.dirs.home}`], { encoding: 'utf8' }).trim());
    pointerAway(rig.display);
    // A first boot asks for a creator code: its field has the focus and the caret blinks.
    await until('the creator-code question', () => questionOpen(session));
    const opened = Date.now();
    for (const screen of SCREENS) {
      if (only && !only.some((o) => screen.name.includes(o))) continue;
      if (screen.question) {
        await delay(SETTLE_MS);
        const seen = await probe(session);
        row({ name: `${screen.name}, caret blinking`, percent: await cpuPercent(pid, seconds), seen, moves: 'the caret blinks', question: 'blinking' });
        await delay(Math.max(0, opened + BLINK_TIMEOUT_MS + 2000 - Date.now()));
        row({ name: `${screen.name}, after the blink timeout`, percent: await cpuPercent(pid, seconds), seen: await probe(session) });
        continue;
      }
      await goTo(session, screen.route);
      await delay(ENTER_MS);
      const percent = await cpuPercent(pid, seconds);
      row({ ...screen, percent, seen: await probe(session) });
    }
    if (withWm) {
      // Minimised on a screen where much moves: everything that only serves the screen holds.
      const [id] = await until('the launcher window', () => {
        const ids = windowsTitled(rig.display, 'Tarn-Wick');
        return ids.length ? ids : null;
      });
      await goTo(session, '/page/events');
      await delay(SETTLE_MS);
      await session.executeScript('window.__TARNWICK__.window.minimize();');
      await until('the window to be iconified', () => windowState(rig.display, id).iconic);
      await delay(2000);
      row({ name: 'minimised (on the content page)', percent: await cpuPercent(pid, seconds), minimised: true });
    }
  } finally {
    await session.quit().catch(() => {});
  }

  // The floor: WebKit's own cost of a page that does nothing, in a window of the same size; and
  // of the same page with a focused field, its caret blinking (WebKitGTK blinks it for as long as
  // the field has the focus).
  const floors = {};
  for (const [key, query] of [['still', []], ['blinking', ['field']]]) {
    const child = spawn(bare, [staticPage, ...query], { env: rig.env, stdio: 'ignore' });
    try {
      await delay(SETTLE_MS);
      pointerAway(rig.display);
      floors[key] = await cpuPercent(child.pid, seconds);
    } finally {
      child.kill('SIGTERM');
      await new Promise((resolve) => (child.exitCode !== null ? resolve() : child.once('exit', resolve)));
    }
  }
  const floor = floors.still;
  const wm = withWm ? 'under openbox' : 'without a window manager';
  console.log(`idle CPU ${wm}, percent of one CPU over ${seconds} s per screen, pointer away`);
  console.log(
    `  floor: the bare window on a static page ${floor.toFixed(2)} %; with a focused field ${floors.blinking.toFixed(2)} % ` +
      `(its caret blinking)`,
  );
  let failed = false;
  for (const r of rows) {
    const ratio = floor > 0 ? (r.percent / floor).toFixed(1) : '-';
    const goal = r.minimised ? MINIMISED_GOAL : GOAL;
    const verdict = r.moves ? `reported: ${r.moves}` : r.percent <= goal ? `ok (goal at most ${goal} %)` : `OVER the goal of ${goal} %`;
    if (!r.moves && r.percent > goal) failed = true;
    // The blinking caret is measured against the bare window's too.
    const field = r.question ? `; against the bare window's focused field ${(r.percent / Math.max(floors[r.question], 0.01)).toFixed(2)}` : '';
    console.log(`  ${r.name.padEnd(52)} ${r.percent.toFixed(2).padStart(6)} %  floor ${floor.toFixed(2)} %  ratio ${ratio.padStart(6)}  ${verdict}${field}`);
  }
  process.exitCode = failed ? 1 : 0;
} finally {
  await rig.close();
}
