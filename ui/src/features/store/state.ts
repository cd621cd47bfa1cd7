import type { StoreRecord } from '../../api/storeModel';

declare module '../../state/store' {
  interface PageState {
    store: StoreRecord | null;
    /** The last error text of loading the store. */
    storeError: string | null;
  }
}

export const storeStart = { store: null, storeError: null };
