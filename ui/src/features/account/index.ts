// The account: its characters and balance, the chosen character and the creator-code prompt.
import type { Feature } from '../../frame/feature';
import { AccountActions } from './actions';
import { accountStart } from './state';

export const accountFeature = {
  start: accountStart,
  signedOut: { account: null, profiles: [], profile: null, tokens: null, paidTokens: null },
  sessionEnded: { account: null, profiles: [] },
  services: (frame) => ({
    loadAccount: (withExtras) => frame.use(AccountActions).loadAccount(withExtras),
    loadWallet: () => frame.use(AccountActions).loadWallet(),
    chooseProfile: (login) => frame.use(AccountActions).chooseProfile(login),
    afterCharacters: (then) => frame.use(AccountActions).afterCharacters(then),
  }),
} satisfies Feature;
