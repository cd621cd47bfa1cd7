// The vote card: loaded on entering the vote screen and every 20 s while it is shown.
import type { Frame } from '../../frame/controller';
import { errorText } from '../../util/format';
import { VOTE_RELOAD_MS, type VoteAnswer } from './model';

export class VoteActions {
  constructor(private frame: Frame) {}

  async load(): Promise<void> {
    try {
      const vote = (await this.frame.api.vote()) as VoteAnswer;
      this.frame.merge({ vote, voteError: null });
    } catch (e) {
      this.frame.merge({ voteError: errorText(e) });
    }
  }

  /** Loads now and every 20 s after the last load ended; gives the function that stops it. */
  enter(): () => void {
    const timers = this.frame.timers;
    let timer: unknown = null;
    let gone = false;
    const round = async () => {
      await this.load();
      if (!gone) timer = timers.setTimeout(() => void round(), VOTE_RELOAD_MS);
    };
    void round();
    return () => {
      gone = true;
      if (timer !== null) timers.clearTimeout(timer);
    };
  }
}
