// Mock mode's kit: the sample server and the sample session.
import type { MockKit } from '../state/page';
import { SampleBackend } from './sampleServer';
import profiles from '@sampledata/auth-profiles.json';

export function loadMockKit(): MockKit {
  return {
    server: new SampleBackend(),
    session: { signedIn: true, username: profiles.discord.username, avatarUrl: '', lastProfile: null },
  };
}
