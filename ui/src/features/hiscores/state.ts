import { START, type HiscoresMeta, type Query } from './model';

type Json = Record<string, any>;

/** A player's or group's answer that a name opened over the board. */
export type OpenView = { kind: 'player'; data: Json } | { kind: 'group'; data: Json } | null;

export interface HiscoresState {
  meta: HiscoresMeta | null;
  metaError: string | null;
  query: Query;
  /** The loaded board or group list; null while it loads. */
  data: Json | null;
  /** A failed board, player or group load, shown instead of the content until the next success. */
  error: string | null;
  open: OpenView;
}

declare module '../../state/store' {
  interface PageState {
    hiscores: HiscoresState;
  }
}

export const hiscoresStart = {
  hiscores: { meta: null, metaError: null, query: START, data: null, error: null, open: null } as HiscoresState,
};
