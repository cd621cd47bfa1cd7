// The purchase banner over the store's screens, tinted by its tone, with "Hide".
import { useFrame, usePageState } from '../../frame/context';
import { screenOf } from '../../util/routes';

const STORE_SCREENS = new Set(['store', 'tokens', 'bonds', 'myShop']);

export function PurchaseBanner() {
  const frame = useFrame();
  const s = usePageState();
  if (!s.purchase || !STORE_SCREENS.has(screenOf(s.route).screen)) return null;
  return (
    <div class={'tokens-banner tone-' + s.purchase.tone} role="status">
      <span class="tokens-banner-text">{s.purchase.text}</span>
      <button type="button" class="link small tokens-banner-hide" onClick={() => frame.merge({ purchase: null })}>
        Hide
      </button>
    </div>
  );
}
