// What a purchase answered with tokens does to the page, for the store and the personal shop
// alike: the balance it reports, the banner and the toast of its message.
import type { Frame } from '../frame/controller';

export function takePurchase(f: Frame, answer: { message?: unknown; tokens?: unknown; paid_tokens?: unknown }): void {
  const message = typeof answer.message === 'string' ? answer.message : '';
  f.merge({
    tokens: typeof answer.tokens === 'number' ? answer.tokens : f.state.tokens,
    paidTokens: typeof answer.paid_tokens === 'number' ? answer.paid_tokens : f.state.paidTokens,
    purchase: { text: '✓ ' + message, tone: 'ok' },
  });
  f.showToast(message);
}
