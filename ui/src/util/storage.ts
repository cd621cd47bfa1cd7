// Local storage that never fails the page: a blocked or full storage reads as empty.
function wrap(get: () => Storage) {
  return {
    get(key: string): string | null {
      try {
        return get().getItem(key);
      } catch {
        return null;
      }
    },
    set(key: string, value: string): void {
      try {
        get().setItem(key, value);
      } catch {
        /* storage unavailable: the value lives nowhere, as if never written */
      }
    },
    remove(key: string): void {
      try {
        get().removeItem(key);
      } catch {
        /* as above */
      }
    },
  };
}

export const storage = wrap(() => window.localStorage);
/** Per-tab keys of browser mode (the sign-in round trip). */
export const tabStorage = wrap(() => window.sessionStorage);
