// Mock mode's kit: the sample server, the sample session and the sample installation.
import type { MockKit } from '../state/page';
import { SampleBackend } from './sampleServer';
import { SampleClient } from './sampleClient';
import profiles from '@sampledata/auth-profiles.json';

export function loadMockKit(): MockKit {
  return {
    server: new SampleBackend(),
    session: { signedIn: true, username: profiles.discord.username, avatarUrl: '', lastProfile: null },
    client: new SampleClient(),
  };
}
