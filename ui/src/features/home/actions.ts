// Loading the home content (at boot, after sign-in and every minute) and the chosen
// character's model for the character card.
import { EMPTY_HOME, buildHome, olderHome } from '../../api/homeModel';
import type { Frame } from '../../frame/controller';
import { mockOfInfo } from '../../host/mockHost';

/** How long a character's model answer is reused. */
export const MODEL_REUSE_MS = 60_000;

export class HomeActions {
  private models = new Map<string, { at: number; model: Promise<unknown> }>();
  /** The clock of the model reuse; tests set their own. */
  now: () => number = () => Date.now();

  constructor(private frame: Frame) {}

  async loadHome(): Promise<void> {
    const f = this.frame;
    try {
      const a = await f.api.home();
      if (a) {
        f.merge({ home: buildHome(a) });
        return;
      }
      const [news, featured] = await Promise.all([f.api.news().catch(() => []), f.api.featured()]);
      f.merge({ home: olderHome(news, featured) });
    } catch (e) {
      console.error('home load failed', e);
      // Without any content yet the home screen still draws, with none.
      if (f.state.home === null) f.merge({ home: EMPTY_HOME });
    }
  }

  /**
   * The character's model (null for none or a failure, which keeps the 2D picture), asked at
   * most once a minute per name. Mock mode has no character models.
   */
  characterModel(login: string): Promise<unknown> {
    if (mockOfInfo(this.frame.state.info?.mock) !== 'off') return Promise.resolve(null);
    const now = this.now();
    const kept = this.models.get(login);
    if (kept && now - kept.at < MODEL_REUSE_MS) return kept.model;
    const model = this.frame.api.characterModel(login).catch((e) => {
      console.warn('3D character unavailable:', e instanceof Error ? e.message : String(e));
      return null;
    });
    this.models.set(login, { at: now, model });
    return model;
  }
}
