// The token mark beside a price in tokens.
import { assetUrl } from '../util/assets';

export function TokenMark({ size = 16 }: { size?: number }) {
  return <img class="token-pic pixel" style={{ width: size + 'px', height: size + 'px' }} src={assetUrl('tokens/token.png')} alt="tokens" />;
}
