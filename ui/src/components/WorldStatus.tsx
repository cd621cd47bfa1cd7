// The world status: a coloured dot, the state word and a second line (home and content pages).
import { usePageState } from '../frame/context';
import { formatNumber } from '../util/format';

export function WorldStatus() {
  const s = usePageState();
  const { state, players, rebootSeconds } = s.server;
  const [word, tone, line] =
    state === 'down'
      ? ['Offline', 'red', 'Updating, back shortly']
      : state === 'restarting'
        ? ['Restarting', 'orange', rebootSeconds > 0 ? 'Restarting in ' + rebootSeconds + 's' : 'Restarting for an update']
        : state === 'online'
          ? ['Online', 'green', formatNumber(players) + ' ' + (players === 1 ? 'player' : 'players') + ' online']
          : ['Checking...', 'muted', null];
  return (
    <div class="world-status" role="status" aria-label="World status">
      <div>
        Status: <span class={'dot dot-' + tone} aria-hidden="true" /> <span class={'tone-' + tone}>{word}</span>
      </div>
      {line && <div class={state === 'online' ? 'yellow small' : 'small'}>{line}</div>}
    </div>
  );
}
