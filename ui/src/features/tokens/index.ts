// Token packs, bonds and the money checkout. The purchase watch belongs to the session: it stops
// at sign-out and at a session's end, and its banner goes with it.
import type { Feature } from '../../frame/feature';
import { TokensActions } from './actions';
import { BondsScreen } from './BondsScreen';
import { TokensScreen } from './TokensScreen';
import { tokensStart } from './state';

export const tokensFeature = {
  start: tokensStart,
  signedOut: { purchase: null },
  sessionEnded: { purchase: null },
  screens: { tokens: TokensScreen, bonds: BondsScreen },
  stop: (frame) => frame.use(TokensActions).watch.stop(),
  services: (frame) => ({
    startCheckout: (call, label, name) => frame.use(TokensActions).startCheckout(call, label, name),
    checkoutPack: (pack, payments) => frame.use(TokensActions).checkoutPack(pack, null, null, payments),
  }),
  connect: (frame) => frame.hooks.onHeaderShown.push(() => frame.use(TokensActions).loadBonds()),
} satisfies Feature;
