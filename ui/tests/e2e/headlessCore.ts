// The launcher's real core behind the page in Chromium: the shell's global is stood in for, and
// each command runs `tarnwick-launcher --invoke` (the headless mode) with one home folder, so
// session, settings and installation live in real files, against the development server.
import type { Page as Tab } from 'playwright-core';
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { uiRoot, type DevServer } from './harness';

/** The launcher binary: CTest names it; by hand the build folder's copy is used. */
export function launcherBinary(): string {
  return process.env.TARNWICK_LAUNCHER_BIN ?? resolve(uiRoot, '../build/tarnwick-launcher');
}

type Line = { event?: string; payload?: unknown; result?: unknown; error?: string };

export interface HeadlessCore {
  /** The launcher's home folder (launcher-v2-settings.json, session.properties, the client). */
  home: string;
  /** Runs one command outside the page, as an earlier start of the launcher would have. */
  run(name: string, args?: unknown): Promise<unknown>;
  /** Every command the page sent, in order. */
  calls: { name: string; args: any }[];
  /** Puts the core behind a tab; call before the tab loads the page. */
  attach(tab: Tab): Promise<void>;
  /** Waits for commands still running (a closed tab leaves some) and removes the home folder. */
  close(): Promise<void>;
}

export function headlessCore(server: DevServer): HeadlessCore {
  const bin = launcherBinary();
  if (!existsSync(bin)) throw new Error(`No launcher at ${bin}: build the tarnwick-launcher target or set TARNWICK_LAUNCHER_BIN.`);
  const home = mkdtempSync(join(tmpdir(), 'tarnwick-home-'));
  const config = [
    '-Dtarnwick.home=' + home,
    '-Dtarnwick.api=' + server.url,
    '-Dtarnwick.manifest=' + server.url + '/updates/version.properties',
    '-Dtarnwick.launcherfeed=' + server.url + '/downloads/launcher/latest.json',
  ];
  // Without JAVA_HOME the machine's own Java cannot change what the core finds.
  const env = { ...process.env };
  delete env.JAVA_HOME;
  const calls: { name: string; args: any }[] = [];
  const running = new Set<Promise<unknown>>();

  function invoke(name: string, args: unknown, onEvent: (l: Line) => void): Promise<{ ok: boolean; value: unknown }> {
    const p = spawnInvoke(name, args, onEvent);
    running.add(p);
    const forget = () => void running.delete(p);
    p.then(forget, forget);
    return p;
  }

  function spawnInvoke(name: string, args: unknown, onEvent: (l: Line) => void): Promise<{ ok: boolean; value: unknown }> {
    return new Promise((done, fail) => {
      const child = spawn(bin, ['--invoke', name, JSON.stringify(args ?? {}), ...config], { env, stdio: ['ignore', 'pipe', 'pipe'] });
      let out = '';
      let err = '';
      let answer: Line | null = null;
      child.stdout.on('data', (d) => {
        out += d;
        let nl;
        while ((nl = out.indexOf('\n')) >= 0) {
          const line = JSON.parse(out.slice(0, nl)) as Line;
          out = out.slice(nl + 1);
          if (line.event) onEvent(line);
          else answer = line;
        }
      });
      child.stderr.on('data', (d) => (err += d));
      child.once('error', fail);
      child.once('close', () => {
        if (!answer) fail(new Error(`${name}: no answer from the core: ${err}`));
        else done('error' in answer ? { ok: false, value: answer.error } : { ok: true, value: answer.result });
      });
    });
  }

  return {
    home,
    calls,
    async run(name, args) {
      const r = await invoke(name, args, () => undefined);
      if (!r.ok) throw new Error(`${name}: ${r.value}`);
      return r.value;
    },
    async attach(tab) {
      await tab.exposeFunction('__coreInvoke', async (name: string, args: unknown) => {
        calls.push({ name, args });
        return invoke(name, args, (l) => {
          tab.evaluate((m) => (window as any).__coreEvent(m), { event: l.event, payload: l.payload }).catch(() => undefined);
        });
      });
      await tab.addInitScript(() => {
        const listeners: Record<string, Set<(m: { event: string; payload: unknown }) => void>> = {};
        (window as any).__coreEvent = (m: { event: string; payload: unknown }) => {
          for (const l of listeners[m.event] ?? []) l(m);
        };
        (window as any).__windowOps = [] as string[];
        const op = (name: string) => () => void (window as any).__windowOps.push(name);
        (window as any).__TARNWICK__ = {
          async invoke(name: string, args: unknown) {
            const r = await (window as any).__coreInvoke(name, args ?? {});
            if (!r.ok) throw r.value;
            return r.value;
          },
          listen(event: string, handler: (m: { event: string; payload: unknown }) => void) {
            (listeners[event] ??= new Set()).add(handler);
            return Promise.resolve(() => listeners[event].delete(handler));
          },
          convertFileSrc: (path: string) => 'tarnwick-file://' + path,
          window: { minimize: op('minimize'), toggleMaximize: op('toggleMaximize'), close: op('close'), startDragging: op('startDragging') },
        };
      });
    },
    async close() {
      await Promise.allSettled([...running]);
      rmSync(home, { recursive: true, force: true });
    },
  };
}
