// The hiscores screen's loads: the metadata, the board or group list of the current query, and
// the player and group lookups. Only the latest answer of each kind is used. The podium's models
// need only the board and the rank, so they are asked together with the board.
import type { Frame } from '../../frame/controller';
import { Asker } from '../../util/ask';
import { errorText } from '../../util/format';
import { SharedLoads } from '../../util/shared';
import { START, requestFor, showsPodium, type HiscoresMeta, type Query } from './model';
import type { HiscoresState } from './state';

export class HiscoresActions {
  private board = new Asker();
  /** A player or group looked up; a new board or "back" drops its answer. */
  private lookup = new Asker();
  /** The podium models of this visit, per place and board. */
  private podium = new SharedLoads();

  constructor(private frame: Frame) {}

  private get s(): HiscoresState {
    return this.frame.state.hiscores;
  }

  private set(change: Partial<HiscoresState>): void {
    this.frame.merge({ hiscores: { ...this.s, ...change } });
  }

  /** Entering the screen: the overall board, and the metadata unless it is here already. */
  enter(): void {
    this.podium.forget();
    this.lookup.drop();
    this.set({ open: null, error: null });
    this.choose(START);
    if (this.s.meta) return;
    this.frame.api.hiscoresMeta().then(
      (meta) => this.set({ meta: meta as HiscoresMeta, metaError: null }),
      (e) => this.set({ metaError: errorText(e) }),
    );
  }

  /** A new board, filter, view, group filter or page: closes any player or group and loads. */
  choose(query: Query): void {
    this.lookup.drop();
    this.set({ query, data: null, open: null });
    const r = requestFor(query);
    const api = this.frame.api;
    if (showsPodium(query)) for (const rank of [1, 2, 3]) this.podiumModel(rank, query.board, query.gameMode, query.xpMode).catch(() => undefined);
    void this.board.ask(
      () => (r.kind === 'groups' ? api.hiscoresGroups(r.board, r.page, r.hardcore) : api.hiscoresBoard(r.board, r.page, r.gameMode, r.xpMode, r.group)),
      (data) => this.set({ data, error: null }),
      (e) => this.set({ error: errorText(e) }),
    );
  }

  /** Looks a player or group up by name; nothing for an empty name. */
  lookUp(kind: 'player' | 'group', name: string): void {
    if (!name.trim()) return;
    const api = this.frame.api;
    void this.lookup.ask(
      () => (kind === 'player' ? api.hiscoresPlayer(name) : api.hiscoresGroup(name)),
      (data) => this.set({ open: { kind, data }, error: null }),
      (e) => this.set({ error: errorText(e) }),
    );
  }

  back(): void {
    this.lookup.drop();
    this.set({ open: null });
  }

  /** Leaving the screen, sign-out and a session's end: answers under way are dropped. */
  stop(): void {
    this.board.drop();
    this.lookup.drop();
    this.podium.forget();
  }

  /** A podium place's model (null for none), asked once per place and board while the screen is shown. */
  podiumModel(rank: number, board: string, gameMode: number, xpMode: number): Promise<unknown> {
    return this.podium.keep([rank, board, gameMode, xpMode].join(' '), () => this.frame.api.podiumModel(rank, board, gameMode, xpMode));
  }

  activity(name: string): Promise<Record<string, any>> {
    return this.frame.api.hiscoresActivity(name);
  }
}
