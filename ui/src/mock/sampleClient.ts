// The installation as mock mode pretends it in an ordinary browser: one sample state per
// channel, and current once Play or an update has "downloaded" it.
import type { ClientState } from '../host/commands';
import type { MockClient } from '../host/mockHost';
import states from '@sampledata/client-state.json';

export class SampleClient implements MockClient {
  private current = new Set<string>();

  private base(channel: string): ClientState {
    return { ...(channel === 'beta' ? states.beta : states.stable) };
  }

  state(channel: string): ClientState {
    const c = this.base(channel);
    return this.current.has(channel) ? { ...c, installed: c.remote, upToDate: true } : c;
  }

  installed(channel: string): ClientState {
    this.current = new Set([channel]);
    return this.state(channel);
  }
}
