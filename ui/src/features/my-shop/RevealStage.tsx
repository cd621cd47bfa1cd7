// The reveal show's stage: a big card that charges, builds and turns over with its tier's
// effects. Every effect is a CSS animation of transform and opacity only, so the compositor
// runs it at the display's frame rate without work on the page's thread.
import { useMemo } from 'preact/hooks';
import { formatNumber } from '../../util/format';
import { TokenMark } from '../../components/TokenMark';
import { CardPicture } from './CardPicture';
import { effectsOf, flashCount, haloCount, itemsText, queueCaption, rayBands, SPOKES, stageName, TIERS } from './model';
import type { Stage } from './show';

const polar = (angle: number, distance: number) => {
  const a = (angle * Math.PI) / 180;
  return { '--dx': (Math.cos(a) * distance).toFixed(2) + 'vmin', '--dy': (Math.sin(a) * distance).toFixed(2) + 'vmin' };
};

export function RevealStage({ stage, onClick }: { stage: Stage; onClick: () => void }) {
  const card = stage.card;
  const tier = card?.tier ?? 'common';
  // Drawn once per shown card, so the effects stay put while it is shown.
  const fx = useMemo(() => effectsOf(tier), [stage.slot, tier]);
  const shown = stage.phase === 'bang' || stage.phase === 'out';
  const look = TIERS[tier];
  return (
    <div
      class={'reveal-stage phase-' + stage.phase + ' tier-' + tier + (stage.fast ? ' fast' : '')}
      role="dialog"
      aria-modal="true"
      aria-label={stageName(shown ? card : null)}
      data-phase={stage.phase}
      onClick={onClick}
    >
      {shown && (
        <div class="fx" aria-hidden="true">
          {Array.from({ length: rayBands(tier) }, (_, i) => (
            <div key={'r' + i} class={'rays rays-' + i} />
          ))}
          {Array.from({ length: haloCount(tier) }, (_, i) => (
            <div key={'h' + i} class="halo" style={{ '--i': i }} />
          ))}
          {Array.from({ length: haloCount(tier) }, (_, i) => (
            <div key={'g' + i} class="ring" style={{ '--i': i, borderColor: look.colours[i % look.colours.length] }} />
          ))}
          {fx.fireworks.map((f, i) => (
            <div key={'f' + i} class="firework" style={{ left: f.x + '%', top: f.y + '%', animationDelay: f.delay + 'ms' }}>
              {Array.from({ length: SPOKES }, (_, k) => (
                <span
                  key={k}
                  class="spoke"
                  style={{ ...polar((360 / SPOKES) * k, f.radius), background: f.colours[k % 2], animationDelay: f.delay + 'ms', transform: `rotate(${(360 / SPOKES) * k}deg)` }}
                />
              ))}
            </div>
          ))}
          {fx.smoke.map((p, i) => (
            <span key={'s' + i} class="smoke" style={{ ...polar(p.angle, p.distance), width: p.size + 'px', height: p.size + 'px', background: p.colour, animationDelay: p.delay + 'ms' }} />
          ))}
          {fx.sparks.map((p, i) => (
            <span key={'k' + i} class="spark" style={{ ...polar(p.angle, p.distance), width: p.size + 'px', height: p.size + 'px', background: p.colour, animationDelay: p.delay + 'ms' }} />
          ))}
          {Array.from({ length: flashCount(tier) }, (_, i) => (
            <div key={'l' + i} class="flash" style={{ animationDelay: i * 420 + 'ms' }} />
          ))}
        </div>
      )}
      <div class="big-card">
        <div class="big-back">
          <span class="gem gem-top" />
          <span class="card-q">?</span>
          <span class="gem gem-bottom" />
        </div>
        {card && shown && (
          <div class="big-face">
            <span class="big-picture">
              <CardPicture card={card} box={{ width: 160, height: 140 }} />
            </span>
            <span class={'big-tier tier-text-' + tier}>{look.name}</span>
            <span class="stamp">-{card.percentOff}%</span>
          </div>
        )}
      </div>
      {card && shown && (
        <div class="reveal-caption">
          <div class="reveal-title">{card.title}</div>
          {card.items.length > 0 && <div class="small muted">{itemsText(card.items)}</div>}
          <div class="reveal-price">
            <s class="muted">{formatNumber(card.listTokens)}</s> <TokenMark size={32} /> <b>{formatNumber(card.priceTokens)}</b>
          </div>
          <div class="reveal-next">{queueCaption(stage.left)}</div>
        </div>
      )}
    </div>
  );
}
