// @vitest-environment node
// The page's command map and the core's command table are one contract: the launcher prints its
// table (`--commands`) and every command, where it runs and each argument's type must agree
// both ways. Uses the built launcher (build/tarnwick-launcher, or TARNWICK_LAUNCHER_BIN).
import { expect, test } from 'vitest';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { COMMAND_TABLE } from '../../src/host/commands';

const repo = resolve(import.meta.dirname, '../../..');
const binary = process.env.TARNWICK_LAUNCHER_BIN ?? join(repo, 'build/tarnwick-launcher');

interface CoreCommand {
  name: string;
  runs: string;
  args: { name: string; type: string }[];
}

function shapes(list: CoreCommand[]): Record<string, { runs: string; args: Record<string, string> }> {
  return Object.fromEntries(
    list.map((c) => [c.name, { runs: c.runs, args: Object.fromEntries(c.args.map((a) => [a.name, a.type])) }]),
  );
}

test('the page and the launcher hold the same commands with the same arguments', () => {
  expect(existsSync(binary), `no launcher at ${binary}; build it first`).toBe(true);
  const core = JSON.parse(execFileSync(binary, ['--commands'], { encoding: 'utf8' })) as CoreCommand[];
  const page = shapes(Object.entries(COMMAND_TABLE).map(([name, c]) => ({
    name,
    runs: c.runs,
    args: Object.entries(c.args).map(([arg, type]) => ({ name: arg, type: type as string })),
  })));
  const launcher = shapes(core);
  expect(Object.keys(launcher).sort()).toEqual(Object.keys(page).sort());
  for (const name of Object.keys(page)) expect(launcher[name], name).toEqual(page[name]);
});
