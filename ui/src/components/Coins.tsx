// A coin amount in its short form ("12M", "250K"), with the full number in the tooltip.
import { formatNumber, shortCoins } from '../util/format';

export function Coins({ n, suffix = ' coins' }: { n: number; suffix?: string }) {
  return (
    <span class="coins" title={formatNumber(n) + suffix}>
      {shortCoins(n)}
    </span>
  );
}
