import type { VoteAnswer } from './model';

declare module '../../state/store' {
  interface PageState {
    /** The last vote answer; null before the first. */
    vote: VoteAnswer | null;
    /** The last load's failure, shown instead of the screen's content. */
    voteError: string | null;
  }
}

export const voteStart = { vote: null, voteError: null };
