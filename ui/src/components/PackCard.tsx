// A token pack as a card: ribbon, tag, picture, tokens and bonus, the prices and what 1,000
// tokens cost. The token-pack screen lists them; the home screen's featured row reuses them.
import type { TokenPack } from '../api/packsModel';
import { assetUrl } from '../util/assets';
import { formatNumber } from '../util/format';
import { Chip } from './Chip';
import { packArt, percentOf, perThousandText } from './packCardModel';

export function PackPicture({ pack, index, serverUrl }: { pack: TokenPack; index: number; serverUrl: (path: string) => string }) {
  const art = packArt(pack, index);
  return <img class="pack-art pixel" src={art.own ? serverUrl(art.url) : assetUrl(art.url)} alt={formatNumber(pack.tokens) + ' token pack'} />;
}

export function PackCard(props: { pack: TokenPack; index: number; picked: boolean; onPick: () => void; serverUrl: (path: string) => string }) {
  const { pack: p, index, picked, onPick, serverUrl } = props;
  const percent = percentOf(p);
  return (
    <button type="button" class={'pack-card frame-box' + (picked ? ' picked' : '')} aria-pressed={picked} data-pack={p.id} onClick={onPick}>
      {p.ribbon && <div class="pack-ribbon">{p.ribbon}</div>}
      {p.tag && <Chip tone="orange" class="pack-tag">{p.tag}</Chip>}
      <PackPicture pack={p} index={index} serverUrl={serverUrl} />
      <div class="pack-tokens">
        <img class="token-pic pixel" src={assetUrl('tokens/token.png')} alt="" />
        {formatNumber(p.tokens)}
        {p.bonus > 0 && <Chip tone="green">+{formatNumber(p.bonus)} bonus</Chip>}
      </div>
      <div class="pack-prices">
        {p.wasPrice && <s class="struck">{p.wasPrice}</s>}
        <span class="pack-price">{p.price}</span>
        {percent > 0 && <Chip tone="red">-{percent}%</Chip>}
      </div>
      <div class="pack-per muted small">{perThousandText(p)}</div>
    </button>
  );
}
