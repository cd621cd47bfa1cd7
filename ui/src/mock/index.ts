// Mock mode's kit: the sample server, the sample session and the sample installation.
import type { MockKit } from '../host/mockHost';
import { SampleBackend } from './sampleServer';
import { SampleClient } from './sampleClient';

export function loadMockKit(): MockKit {
  return {
    server: new SampleBackend(),
    session: { signedIn: true, username: SampleBackend.startAccount().username, avatarUrl: '', lastProfile: null },
    client: new SampleClient(),
  };
}
