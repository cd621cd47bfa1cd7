declare module '../../state/store' {
  interface PageState {
    /** The Discord authorisation address while a Discord sign-in runs. */
    signInUrl: string | null;
    /** The last Discord sign-in's error. */
    signInError: string | null;
  }
}

export const signInStart = { signInUrl: null, signInError: null };
