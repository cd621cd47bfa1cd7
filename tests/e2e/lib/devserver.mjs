// The development game deployment for the window suites: the real tarnwick-devserver on a free
// port with a temporary data folder, serving the demo client as the game client, and the
// launcher's configuration that points at it (as scripts/run does).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';

export const devserverBinary = process.env.TW_DEVSERVER;
export const demoJar = process.env.TW_DEMO_JAR;
export const javaBinary = process.env.TW_JAVA;

for (const [name, file] of [['TW_DEVSERVER', devserverBinary], ['TW_DEMO_JAR', demoJar], ['TW_JAVA', javaBinary]]) {
  if (!file || !fs.existsSync(file)) throw new Error(`${name} must name an existing file (got ${file})`);
}

export async function startDevserver() {
  const data = fs.mkdtempSync(path.join(os.tmpdir(), 'tw-devserver-'));
  const child = spawn(devserverBinary, ['--port', '0', '--data', data, '--client-jar', demoJar], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  // The request log (method, path, status per line), kept for checks on what the launcher asked.
  const requests = [];
  readline.createInterface({ input: child.stderr }).on('line', (line) => requests.push(line));
  const base = await new Promise((resolve, reject) => {
    child.once('error', reject);
    child.once('exit', (code) => reject(new Error(`the devserver ended with ${code}: ${requests.join('\n')}`)));
    readline.createInterface({ input: child.stdout }).once('line', resolve);
  });
  if (!/^http:\/\/127\.0\.0\.1:\d+$/.test(base)) throw new Error(`the devserver printed ${base}`);

  async function call(method, route, body) {
    const res = await fetch(base + route, {
      method,
      headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await res.text();
    let json = null;
    try {
      json = JSON.parse(text);
    } catch {}
    return { status: res.status, json, text };
  }

  return {
    base,
    data,
    requests,
    call,
    // The launcher's arguments for this deployment (scripts/run's set, and the machine's java,
    // since the devserver ships no runtime).
    launcherArgs: [
      `-Dtarnwick.api=${base}`,
      `-Dtarnwick.manifest=${base}/updates/version.properties`,
      `-Dtarnwick.launcherfeed=${base}/downloads/launcher/latest.json`,
      `-Dtarnwick.discordorigin=${base}`,
      `-Dtarnwick.java=${javaBinary}`,
    ],
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        const ended = new Promise((resolve) => child.once('exit', resolve));
        child.kill('SIGTERM');
        await ended;
      }
      fs.rmSync(data, { recursive: true, force: true });
    },
  };
}
