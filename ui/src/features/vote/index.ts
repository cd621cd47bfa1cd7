// The vote screen: its card is the account's, reloaded while shown.
import type { Feature } from '../../frame/feature';
import { VoteActions } from './actions';
import { VoteScreen } from './VoteScreen';
import { voteStart } from './state';

export const voteFeature = {
  start: voteStart,
  signedOut: { vote: null, voteError: null },
  sessionEnded: { vote: null, voteError: null },
  screens: { vote: VoteScreen },
  stop: (frame) => frame.use(VoteActions).leave(),
} satisfies Feature;
