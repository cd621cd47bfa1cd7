// The hiscores screen's loads: the metadata, the board or group list of the current query, and
// the player and group lookups. Only the latest answer of each kind is used.
import type { Frame } from '../../frame/controller';
import { errorText } from '../../util/format';
import { START, requestFor, type HiscoresMeta, type Query } from './model';
import type { HiscoresState } from './state';

export class HiscoresActions {
  private boardAsked = 0;
  private lookupAsked = 0;

  constructor(private frame: Frame) {}

  private get s(): HiscoresState {
    return this.frame.state.hiscores;
  }

  private set(change: Partial<HiscoresState>): void {
    this.frame.merge({ hiscores: { ...this.s, ...change } });
  }

  /** Entering the screen: the overall board, and the metadata unless it is here already. */
  enter(): void {
    this.lookupAsked++;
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
    this.lookupAsked++;
    const mine = ++this.boardAsked;
    this.set({ query, data: null, open: null });
    const r = requestFor(query);
    const call =
      r.kind === 'groups'
        ? this.frame.api.hiscoresGroups(r.board, r.page, r.hardcore)
        : this.frame.api.hiscoresBoard(r.board, r.page, r.gameMode, r.xpMode, r.group);
    call.then(
      (data) => mine === this.boardAsked && this.set({ data, error: null }),
      (e) => mine === this.boardAsked && this.set({ error: errorText(e) }),
    );
  }

  /** Looks a player or group up by name; nothing for an empty name. */
  lookUp(kind: 'player' | 'group', name: string): void {
    if (!name.trim()) return;
    const mine = ++this.lookupAsked;
    const call = kind === 'player' ? this.frame.api.hiscoresPlayer(name) : this.frame.api.hiscoresGroup(name);
    call.then(
      (data) => mine === this.lookupAsked && this.set({ open: { kind, data }, error: null }),
      (e) => mine === this.lookupAsked && this.set({ error: errorText(e) }),
    );
  }

  back(): void {
    this.lookupAsked++;
    this.set({ open: null });
  }

  activity(name: string): Promise<Record<string, any>> {
    return this.frame.api.hiscoresActivity(name);
  }
}
