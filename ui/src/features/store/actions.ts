// Loading the store catalogue, and asking the core for the renders of its products.
import { endsSession } from '../../api/serverApi';
import type { Frame } from '../../frame/controller';
import { errorText } from '../../util/format';

export class StoreActions {
  constructor(private frame: Frame) {}

  async loadStore(): Promise<void> {
    const f = this.frame;
    try {
      const store = await f.api.store();
      f.merge({ store, storeError: null });
      const items = store.products
        .filter((p) => p.objId !== null)
        .map((p) => ({ objId: p.objId as number, anim: p.useAnim, recipe: p.recipe }));
      f.host.wantRenders(items, store.admin).catch(() => undefined);
    } catch (e) {
      if (endsSession(e)) f.endSession();
      f.merge({ storeError: errorText(e) });
    }
  }
}
