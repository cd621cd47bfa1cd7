// The friends chat: sign-out and a session's end close the open channel before the slice goes.
import type { Feature } from '../../frame/feature';
import { FriendsActions } from './actions';
import { FriendsScreen } from './FriendsScreen';
import { FRIENDS_START, friendsStart } from './state';

export const friendsFeature = {
  start: friendsStart,
  signedOut: { friends: FRIENDS_START },
  sessionEnded: { friends: FRIENDS_START },
  screens: { friends: FriendsScreen },
  stop: (frame) => frame.use(FriendsActions).leaveScreen(),
} satisfies Feature;
