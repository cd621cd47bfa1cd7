// The Debian package as a player's machine gets it. CPack builds it once into a temporary
// folder; dpkg-deb lists and unpacks it (nothing is installed on this machine); the
// distribution's own validators and lintian judge it; the unpacked executable is started under
// Xvfb to the sign-in screen, where the X server tells its real window class; and, as a player
// who cannot write to /usr/games, it is asked for an update that a feed on loopback offers.
import assert from 'node:assert/strict';
import { execFile, execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { heading } from '../../tests/e2e/lib/page.mjs';
import { saveWindowShot } from '../../tests/e2e/lib/shots.mjs';
import { pageReady, startRig, until } from '../../tests/e2e/lib/window.mjs';

const cpackConfig = process.env.TW_CPACK_CONFIG;
const VERSION = '2.0.34';
const ID = 'net.tarnwick.launcher';
const ICON_SIZES = [16, 24, 32, 48, 64, 128, 256, 512];

let work;
let deb;
let root;
let control;

function run(program, args, options = {}) {
  const r = spawnSync(program, args, { encoding: 'utf8', maxBuffer: 64 << 20, ...options });
  if (r.error) throw r.error;
  return r;
}

before(() => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'tw-package-'));
  const built = run('cpack', ['--config', cpackConfig, '-B', path.join(work, 'out')]);
  assert.equal(built.status, 0, built.stdout + built.stderr);
  deb = path.join(work, 'out', `tarnwick-launcher_${VERSION}_amd64.deb`);
  assert.ok(fs.existsSync(deb), `cpack wrote ${fs.readdirSync(path.join(work, 'out')).join(', ')}`);
  root = path.join(work, 'root');
  execFileSync('dpkg-deb', ['-x', deb, root]);
  control = execFileSync('dpkg-deb', ['-f', deb], { encoding: 'utf8' });
});

after(() => {
  if (work) fs.rmSync(work, { recursive: true, force: true });
});

const field = (name) => control.match(new RegExp(`^${name}: (.*)$`, 'm'))?.[1];

test('the package holds the launcher, its desktop files and documents, with root as owner and the usual modes', () => {
  // "drwxr-xr-x root/root 0 2026-12-14 20:00 ./usr/bin/"
  const listed = new Map();
  for (const line of execFileSync('dpkg-deb', ['-c', deb], { encoding: 'utf8' }).trim().split('\n')) {
    const [mode, owner, , , , name] = line.trim().split(/\s+/);
    listed.set(name.replace(/^\.\//, '').replace(/\/$/, ''), { mode, owner });
  }
  const files = [
    ['usr/games/tarnwick-launcher', '-rwxr-xr-x'],
    [`usr/share/applications/${ID}.desktop`, '-rw-r--r--'],
    [`usr/share/metainfo/${ID}.metainfo.xml`, '-rw-r--r--'],
    ['usr/share/man/man6/tarnwick-launcher.6.gz', '-rw-r--r--'],
    ['usr/share/doc/tarnwick-launcher/copyright', '-rw-r--r--'],
    ['usr/share/doc/tarnwick-launcher/changelog.gz', '-rw-r--r--'],
    ...ICON_SIZES.map((n) => [`usr/share/icons/hicolor/${n}x${n}/apps/${ID}.png`, '-rw-r--r--']),
  ];
  for (const [name, mode] of files) {
    assert.deepEqual(listed.get(name), { mode, owner: 'root/root' }, name);
  }
  // Everything else is a folder on the way to them: the page and its art stay in the executable.
  for (const [name, entry] of listed) {
    if (files.some(([f]) => f === name)) continue;
    assert.deepEqual(entry, { mode: 'drwxr-xr-x', owner: 'root/root' }, `${name} is not one of the package's files`);
  }

  // The desktop entry starts the packaged program and shows the packaged icon.
  const desktop = fs.readFileSync(path.join(root, `usr/share/applications/${ID}.desktop`), 'utf8');
  assert.equal(desktop.match(/^Exec=(\S+)/m)?.[1], 'tarnwick-launcher');
  assert.equal(desktop.match(/^Icon=(.*)$/m)?.[1], ID);
  for (const n of ICON_SIZES) {
    const png = fs.readFileSync(path.join(root, `usr/share/icons/hicolor/${n}x${n}/apps/${ID}.png`));
    assert.equal(png.subarray(1, 4).toString(), 'PNG');
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [n, n], `the ${n}x${n} icon`);
  }

  assert.equal(field('Package'), 'tarnwick-launcher');
  assert.equal(field('Version'), VERSION);
  assert.equal(field('Architecture'), 'amd64');
  const depends = field('Depends') ?? '';
  for (const lib of ['libwebkit2gtk-4.1-0', 'libgtk-3-0', 'libcurl4', 'libzip4', 'libssl3', 'libc6']) {
    assert.match(depends, new RegExp(`(^|, )${lib.replace(/[.+]/g, '\\$&')}( |,|$)`), `Depends names ${lib}: ${depends}`);
  }
  // The package's version, its changelog and its metainfo's newest release agree.
  const metainfo = fs.readFileSync(path.join(root, `usr/share/metainfo/${ID}.metainfo.xml`), 'utf8');
  assert.match(metainfo, new RegExp(`<release version="${VERSION}"`));
  const changelog = execFileSync('gzip', ['-dc', path.join(root, 'usr/share/doc/tarnwick-launcher/changelog.gz')], { encoding: 'utf8' });
  assert.match(changelog, new RegExp(`^tarnwick-launcher \\(${VERSION.replace(/\./g, '\\.')}\\)`));
});

// "libc6 (>= 2.34), libgtk-3-0 (>= 3.24.1)" as package name → lowest version ('' for none).
function floors(line) {
  const out = new Map();
  for (const part of line.split(',').map((p) => p.trim()).filter(Boolean)) {
    const [, name, floor] = part.match(/^(\S+)(?: \(>= ([^)]+)\))?$/) ?? [null, part, ''];
    out.set(name, floor ?? '');
  }
  return out;
}

// What dpkg-shlibdeps finds for one program or library on its own.
function shlibdepsOf(binary) {
  const dir = fs.mkdtempSync(path.join(work, 'shlibdeps-'));
  fs.mkdirSync(path.join(dir, 'debian'));
  fs.writeFileSync(path.join(dir, 'debian/control'), 'Source: tarnwick-launcher\n\nPackage: tarnwick-launcher\nArchitecture: any\n');
  const found = run('dpkg-shlibdeps', ['-O', binary], { cwd: dir });
  assert.equal(found.status, 0, found.stderr);
  return floors(found.stdout.match(/^shlibs:Depends=(.*)$/m)?.[1] ?? '');
}

const atLeast = (version, floor) => run('dpkg', ['--compare-versions', version, 'ge', floor]).status === 0;

test('Depends holds every library the launcher and its window module need, at the versions they need', () => {
  const depends = floors(field('Depends') ?? '');
  // The module asks WebKitGTK for functions that came with 2.39.90; GTK's floor is its own too.
  assert.ok(atLeast(depends.get('libwebkit2gtk-4.1-0') || '0', '2.39.90'), `the WebKitGTK floor: ${field('Depends')}`);
  assert.notEqual(depends.get('libgtk-3-0') || '', '', `GTK has a floor: ${field('Depends')}`);
  for (const [what, binary] of [['the launcher', process.env.TW_LAUNCHER], ['the window module', process.env.TW_WINDOW_MODULE]]) {
    const needs = shlibdepsOf(binary);
    assert.ok(needs.size > 0, what);
    for (const [name, floor] of needs) {
      assert.ok(depends.has(name), `Depends names ${name}, which ${what} needs: ${field('Depends')}`);
      assert.ok(!floor || atLeast(depends.get(name), floor), `${name} (>= ${floor}) for ${what}: ${field('Depends')}`);
    }
  }
});

test('the desktop entry, the metainfo and the package pass the distribution checks', () => {
  const desktop = run('desktop-file-validate', [path.join(root, `usr/share/applications/${ID}.desktop`)]);
  assert.equal(desktop.status, 0, desktop.stdout + desktop.stderr);
  assert.equal(desktop.stdout.trim(), '', 'no hints either');
  const appstream = run('appstreamcli', ['validate', '--no-net', path.join(root, `usr/share/metainfo/${ID}.metainfo.xml`)]);
  assert.equal(appstream.status, 0, appstream.stdout + appstream.stderr);
  const lintian = run('lintian', ['--fail-on', 'error', deb]);
  const errors = lintian.stdout.split('\n').filter((l) => l.startsWith('E:'));
  assert.deepEqual(errors, [], lintian.stdout);
  assert.equal(lintian.status, 0, lintian.stdout + lintian.stderr);
});

test('the packaged launcher opens to the sign-in screen, in a window of the desktop entry\'s class', async () => {
  const desktop = fs.readFileSync(path.join(root, `usr/share/applications/${ID}.desktop`), 'utf8');
  const wmClass = desktop.match(/^StartupWMClass=(.*)$/m)?.[1];
  assert.ok(wmClass, 'the desktop entry names the window class');

  const rig = await startRig();
  let session;
  try {
    // Nothing leaves the machine: every address is a closed port on loopback.
    const dead = 'http://127.0.0.1:9';
    session = await rig.session(path.join(root, 'usr/games/tarnwick-launcher'), [
      `-Dtarnwick.api=${dead}`,
      `-Dtarnwick.manifest=${dead}/version.properties`,
      `-Dtarnwick.launcherfeed=${dead}/latest.json`,
    ]);
    await pageReady(session);
    await until('the sign-in screen', async () => (await heading(session)) === 'Welcome to Tarn Wick');

    const found = execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Tarn-Wick$'], {
      encoding: 'utf8',
      env: { ...process.env, DISPLAY: rig.display },
    });
    const ids = found.trim().split('\n');
    assert.equal(ids.length, 1, `one launcher window on the display: ${found}`);
    const id = ids[0];
    const props = execFileSync('xprop', ['-display', rig.display, '-id', id, 'WM_CLASS'], { encoding: 'utf8' });
    // WM_CLASS(STRING) = "instance", "class": desktops match StartupWMClass against the class.
    // The instance is the program name, which is also the Wayland application id: the entry's name.
    const [, instance, klass] = props.match(/= "(.*)", "(.*)"/) ?? [];
    assert.equal(klass, wmClass, `the window's class (${props.trim()}) is the desktop entry's`);
    assert.equal(instance, ID);

    await saveWindowShot(rig, session, 'package-signin.png');
  } finally {
    await session?.quit().catch(() => {});
    await rig.close();
  }
});

// Runs a program without blocking this process (the feed server answers from it meanwhile).
function runAsync(program, args, options) {
  return new Promise((resolve) => {
    execFile(program, args, { encoding: 'utf8', ...options }, (error, stdout, stderr) =>
      resolve({ status: error ? (error.code ?? 1) : 0, stdout, stderr }),
    );
  });
}

test('the packaged launcher, which a player cannot replace, reports an offered update without fetching it', async () => {
  const requests = [];
  let feed;
  const server = http.createServer((req, res) => {
    requests.push(req.url);
    if (req.url !== '/latest.json') {
      res.statusCode = 404;
      res.end();
      return;
    }
    res.setHeader('content-type', 'application/json');
    res.end(JSON.stringify(feed));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const base = `http://127.0.0.1:${server.address().port}`;
  feed = {
    version: '9.9.9',
    notes: 'A newer launcher',
    pub_date: '2026-12-14T09:05:00Z',
    platforms: { 'linux-x86_64': { url: `${base}/launcher.zip`, signature: 'dW50cnVzdGVkIGNvbW1lbnQ=' } },
  };

  // The package's files belong to root; the player is another user (or, for a test that does
  // not run as root, the folder is made read-only).
  const games = path.join(root, 'usr/games');
  const player = path.join(work, 'player');
  fs.mkdirSync(player);
  fs.chmodSync(player, 0o777);
  fs.chmodSync(work, 0o755);
  const asPlayer = process.getuid() === 0 ? ['setpriv', '--reuid=65534', '--regid=65534', '--clear-groups'] : [];
  if (asPlayer.length === 0) fs.chmodSync(games, 0o555);
  const invoke = async (command) => {
    const argv = [
      ...asPlayer,
      path.join(games, 'tarnwick-launcher'),
      '--invoke',
      command,
      `-Dtarnwick.launcherfeed=${base}/latest.json`,
      `-Dtarnwick.home=${player}/home`,
    ];
    const r = await runAsync(argv[0], argv.slice(1), { env: { ...process.env, HOME: player } });
    const last = r.stdout.trim().split('\n').pop();
    return { status: r.status, answer: JSON.parse(last || 'null'), output: r.stdout + r.stderr };
  };
  try {
    const check = await invoke('launcher_update_check');
    assert.equal(check.status, 0, check.output);
    assert.deepEqual(check.answer?.result, {
      current: VERSION,
      available: true,
      version: '9.9.9',
      notes: 'A newer launcher',
      date: '2026-12-14 9:05:00.0 +00:00:00',
      error: null,
      canInstall: false,
    });

    const install = await invoke('launcher_update_install');
    assert.equal(install.status, 1, install.output);
    assert.equal(
      install.answer?.error,
      `The launcher cannot replace its own file in ${fs.realpathSync(games)}, so its updates come with the system's package updates.`,
    );
    assert.ok(requests.includes('/latest.json'), 'the feed was read');
    assert.deepEqual(requests.filter((url) => url !== '/latest.json'), [], 'the archive was never asked for');
  } finally {
    fs.chmodSync(games, 0o755);
    server.close();
  }
});
