// The Debian package as a player's machine gets it. CPack builds it once into a temporary
// folder; dpkg-deb lists and unpacks it (nothing is installed on this machine); the
// distribution's own validators and lintian judge it; and the unpacked executable is started
// under Xvfb to the sign-in screen, where the X server tells its real window class.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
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
    const [, instance, klass] = props.match(/= "(.*)", "(.*)"/) ?? [];
    assert.equal(klass, wmClass, `the window's class (${props.trim()}) is the desktop entry's`);
    assert.equal(instance, 'tarnwick-launcher');

    await saveWindowShot(rig, session, 'package-signin.png');
  } finally {
    await session?.quit().catch(() => {});
    await rig.close();
  }
});
