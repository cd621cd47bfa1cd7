// The vote card: loaded on entering the vote screen and every 20 s while it is shown.
import type { Frame } from '../../frame/controller';
import { errorText } from '../../util/format';
import { Poll } from '../../util/poll';
import { VOTE_RELOAD_MS, type VoteAnswer } from './model';

export class VoteActions {
  private poll: Poll<VoteAnswer>;

  constructor(frame: Frame) {
    this.poll = new Poll({
      timers: frame.screenTimers,
      every: VOTE_RELOAD_MS,
      load: () => frame.api.vote() as Promise<VoteAnswer>,
      apply: (vote) => frame.merge({ vote, voteError: null }),
      fail: (e) => frame.merge({ voteError: errorText(e) }),
    });
  }

  /** Loads now and every 20 s after the last load ended; gives the function that stops it. */
  enter(): () => void {
    this.poll.restart();
    return () => this.leave();
  }

  /** Leaving the screen, sign-out and a session's end: no more loads, the one under way dropped. */
  leave(): void {
    this.poll.stop();
  }
}
