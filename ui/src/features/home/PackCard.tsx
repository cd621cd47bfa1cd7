// A featured token pack on the home screen: the token-pack screen's card (its picture goes to
// the packs), with a button that starts the pack's checkout at once.
import type { TokenPack } from '../../api/packsModel';
import { PackCard } from '../../components/PackCard';
import { useFrame } from '../../frame/context';

export function FeaturedPackCard({ pack, index, payments }: { pack: TokenPack; index: number; payments: boolean }) {
  const frame = useFrame();
  return (
    <div class="home-featured-pack">
      <PackCard pack={pack} index={index} picked={false} onPick={() => frame.navigate('/store/tokens')} serverUrl={(u) => frame.serverUrl(u)} />
      <button type="button" class="btn small green" onClick={() => frame.services.checkoutPack(pack, payments)}>
        {payments ? 'Buy' : 'Give (test)'}
      </button>
    </div>
  );
}
