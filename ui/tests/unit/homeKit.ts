// A frame on manual timers behind a stand-in server, for the home, news and market tests.
import { Frame } from '../../src/frame/controller';
import { FEATURE_START, connectFeatures } from '../../src/features/index';
import type { PageHost } from '../../src/host/pageHost';
import { ManualTimers } from './fakeBridge';

export type Answer = [number, unknown] | (() => [number, unknown]);

export function pageOn(answers: Record<string, Answer>) {
  const sent: string[] = [];
  const host = {
    kind: 'browser',
    http: async (method: string, path: string) => {
      sent.push(method + ' ' + path);
      const a = answers[method + ' ' + path] ?? [404, '{"error":"missing"}'];
      const [status, value] = typeof a === 'function' ? a() : a;
      return { status, body: typeof value === 'string' ? value : JSON.stringify(value) };
    },
  } as unknown as PageHost;
  const timers = new ManualTimers();
  const frame = new Frame({ host, start: FEATURE_START, timers, setHash: () => {}, getHash: () => '' });
  connectFeatures(frame);
  return { frame, timers, sent };
}
