// The reveal show's stage: a big card that charges, builds and turns over with its tier's
// effects. The rays and the small particles (firework spokes, smoke, sparks) are drawn on two
// canvases by one animation-frame loop (bang.ts): hundreds of animated elements cost the page's
// thread a style pass and a paint each frame, and big turning layers cost a compositor without
// a GPU more than a frame. The few large layers left (halos, rings, flashes) animate transform
// and opacity between fixed keyframes, so the compositor runs them alone.
import { useEffect, useLayoutEffect, useMemo, useRef } from 'preact/hooks';
import { useModalKeys } from '../../frame/modal';
import { formatNumber } from '../../util/format';
import { TokenMark } from '../../components/TokenMark';
import { CardPicture } from './CardPicture';
import { effectsOf, flashCount, haloCount, itemsText, queueCaption, RAYS, rayBands, SPOKES, stageName, TIERS } from './model';
import { playBang } from './bang';
import type { Stage } from './show';

export function RevealStage({ stage, onClick }: { stage: Stage; onClick: () => void }) {
  const card = stage.card;
  const tier = card?.tier ?? 'common';
  // Drawn once per shown card, so the effects stay put while it is shown.
  const fx = useMemo(() => effectsOf(tier), [stage.slot, tier]);
  const shown = stage.phase === 'bang' || stage.phase === 'out';
  const look = TIERS[tier];
  const rays = useRef<HTMLCanvasElement>(null);
  const particles = useRef<HTMLCanvasElement>(null);
  // From the bang on, for as long as the stage shows this card; stops with it.
  useEffect(() => (shown && particles.current ? playBang({ rays: rays.current, particles: particles.current }, fx, RAYS[tier]) : undefined), [shown, fx, tier]);
  // The keyboard goes on as a click does (Enter, Space or Escape), and stays on the stage.
  const box = useRef<HTMLDivElement>(null);
  useModalKeys(box, true, onClick);
  useLayoutEffect(() => box.current?.focus(), []);
  return (
    <div
      class={'reveal-stage phase-' + stage.phase + ' tier-' + tier + (stage.fast ? ' fast' : '')}
      role="dialog"
      aria-modal="true"
      aria-label={stageName(shown ? card : null)}
      data-phase={stage.phase}
      ref={box}
      tabIndex={-1}
      onClick={onClick}
      onKeyDown={(e) => {
        if (e.key === 'Enter' || e.key === ' ') {
          e.preventDefault();
          onClick();
        }
      }}
    >
      {shown && (
        <div class="fx" aria-hidden="true">
          {rayBands(tier) > 0 && <canvas ref={rays} class="rays" data-bands={rayBands(tier)} />}
          {Array.from({ length: haloCount(tier) }, (_, i) => (
            <div key={'h' + i} class="halo" style={{ '--i': i }} />
          ))}
          {Array.from({ length: haloCount(tier) }, (_, i) => (
            <div key={'g' + i} class="ring" style={{ '--i': i, borderColor: look.colours[i % look.colours.length] }} />
          ))}
          <canvas
            ref={particles}
            class="particles"
            data-fireworks={fx.fireworks.length}
            data-spokes={fx.fireworks.length * SPOKES}
            data-smoke={fx.smoke.length}
            data-sparks={fx.sparks.length}
          />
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
