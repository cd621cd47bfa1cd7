// Loading the home content: at boot, after sign-in and every minute.
import { EMPTY_HOME, buildHome, olderHome } from '../../api/homeModel';
import type { Frame } from '../../frame/controller';

export class HomeActions {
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
}
