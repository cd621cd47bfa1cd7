// A featured token pack on the home screen. Kept as one small piece so that the token-pack
// screen's own card can take its place.
import type { TokenPack } from '../../api/packsModel';
import { useFrame } from '../../frame/context';
import { assetUrl } from '../../util/assets';
import { formatNumber } from '../../util/format';

export function FeaturedPackCard({ pack, payments }: { pack: TokenPack; payments: boolean }) {
  const frame = useFrame();
  const toPacks = () => frame.navigate('/store/tokens');
  return (
    <article class="card pack-card" aria-label={formatNumber(pack.total) + ' tokens'} data-pack={pack.id}>
      <div class="card-picture" onClick={toPacks}>
        <img class="pack-art" src={pack.artUrl ? frame.serverUrl(pack.artUrl) : assetUrl('tokens/token.png')} alt="" />
      </div>
      {pack.tag && <span class="card-corner card-tag">{pack.tag}</span>}
      <div class="card-title">{formatNumber(pack.total)} tokens</div>
      <div class="card-ribbon muted small">{pack.price}</div>
      <button type="button" class="btn small green" onClick={toPacks}>
        {payments ? 'Buy' : 'Give (test)'}
      </button>
    </article>
  );
}
