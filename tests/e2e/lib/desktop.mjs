// Pieces of a player's desktop for the rig's display: a panel that takes a strip of the screen
// (as a laptop's taskbar does), and the desktop's settings service, through which the desktop
// tells running programs its text scaling.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { until } from './window.mjs';

function xprop(env, args) {
  return spawnSync('xprop', ['-display', env.DISPLAY, ...args], { encoding: 'utf8' });
}

// The work area the window manager gives programs: {x, y, width, height} of the first desktop.
export function workArea(env) {
  const m = xprop(env, ['-root', '_NET_WORKAREA']).stdout.match(/= (\d+), (\d+), (\d+), (\d+)/);
  return m ? { x: Number(m[1]), y: Number(m[2]), width: Number(m[3]), height: Number(m[4]) } : null;
}

async function stop(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const ended = new Promise((resolve) => child.once('exit', resolve));
  child.kill('SIGTERM');
  await ended;
}

// A panel along the bottom of a `width`-wide, `screenHeight`-tall screen, `height` pixels tall,
// that the window manager keeps free of windows: a small X window typed as a dock with a strut,
// as real panels are. xmessage makes the window; it is typed while unmapped, so the window
// manager takes it as a dock when it maps it again. Resolves once the work area leaves the strip.
export async function startPanel(env, { width, screenHeight, height }) {
  const title = `tw-panel-${process.pid}`;
  const child = spawn('xmessage', ['-geometry', `${width}x${height}+0+${screenHeight - height}`, '-title', title, ' '], {
    env,
    stdio: 'ignore',
  });
  const id = await until('the panel window', () => {
    const r = spawnSync('xdotool', ['search', '--name', title], { env, encoding: 'utf8' });
    return r.stdout.trim().split('\n')[0] || null;
  });
  spawnSync('xdotool', ['windowunmap', '--sync', id], { env });
  xprop(env, ['-id', id, '-f', '_NET_WM_WINDOW_TYPE', '32a', '-set', '_NET_WM_WINDOW_TYPE', '_NET_WM_WINDOW_TYPE_DOCK']);
  // left, right, top, bottom, then the start and end of each side's strip.
  xprop(env, ['-id', id, '-f', '_NET_WM_STRUT_PARTIAL', '32c', '-set', '_NET_WM_STRUT_PARTIAL', `0,0,0,${height},0,0,0,0,0,0,0,${width - 1}`]);
  xprop(env, ['-id', id, '-f', '_NET_WM_STRUT', '32c', '-set', '_NET_WM_STRUT', `0,0,0,${height}`]);
  spawnSync('xdotool', ['windowmap', '--sync', id], { env });
  await until('the work area to leave the panel out', () => workArea(env)?.height === screenHeight - height);
  return { id, stop: () => stop(child) };
}

// The desktop's settings service (XSETTINGS, as a desktop's settings daemon runs it), started with
// `settings` ({name: value}); `change(settings)` publishes new values to every running program.
export async function startDesktopSettings(env, folder, settings) {
  const file = path.join(folder, 'xsettingsd.conf');
  const write = (s) => fs.writeFileSync(file, Object.entries(s).map(([k, v]) => `${k} ${v}\n`).join(''));
  write(settings);
  const child = spawn('xsettingsd', ['-c', file], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let said = '';
  child.stderr.on('data', (d) => (said += d));
  await until('the desktop settings service', () => said.includes('Took ownership') || (child.exitCode !== null && 'ended'));
  if (child.exitCode !== null) throw new Error(`xsettingsd ended: ${said.trim()}`);
  // The settings live in a property of the service's window; programs hear of each change.
  const owner = said.match(/Created window (0x[0-9a-f]+)/)[1];
  const published = () => xprop(env, ['-id', owner, '_XSETTINGS_SETTINGS']).stdout;
  return {
    // Resolves once the X server holds the new values, so every program has been told.
    async change(s) {
      const before = published();
      write(s);
      child.kill('SIGHUP');
      await until('the desktop settings to be published', () => published() !== before);
    },
    stop: () => stop(child),
  };
}
