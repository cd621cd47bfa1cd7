// The donator-ranks panel (each rank, the chosen character's total and its way to the next rank)
// and the benefits table it opens. Shown beside the store and the token packs.
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import type { DonatorBenefit, DonatorRank } from '../api/storeModel';
import { useFrame } from '../frame/context';
import { useModalKeys } from '../frame/modal';
import { currencyPrefix, currentRank, rankAmount, rankColour, rankProgress, shortMinimum } from './donatorRanks';

export interface RanksCharacter {
  name: string;
  donatedCents: number;
}

/** A rank's sprite at 16 pixels; nothing without one, hidden when it does not load. */
export function RankSprite({ rank }: { rank: DonatorRank | null }) {
  const frame = useFrame();
  const [failed, setFailed] = useState(false);
  if (!rank || rank.sprite_id === null || failed) return null;
  return (
    <img
      class="rank-sprite"
      src={frame.serverUrl('/launcher/v2/sprite/' + rank.sprite_id + '.png')}
      alt=""
      width={16}
      height={16}
      onError={() => setFailed(true)}
    />
  );
}

export function DonatorRanksPanel(props: {
  ranks: DonatorRank[];
  benefits: DonatorBenefit[] | null;
  character: RanksCharacter | null;
  signedIn: boolean;
}) {
  const { ranks, benefits, character, signedIn } = props;
  const [open, setOpen] = useState(false);
  if (ranks.length === 0) return null;
  const prefix = currencyPrefix(ranks);
  const donated = character?.donatedCents ?? 0;
  const current = character ? currentRank(ranks, donated) : null;
  const progress = character ? rankProgress(ranks, donated) : null;
  return (
    <section class="ranks frame-box" aria-label="Donator ranks">
      <h2>Donator ranks</h2>
      <ul class="rank-list">
        {ranks.map((r) => (
          <li key={r.name} class="rank-row" title={'From ' + r.min + ' donated: the title "' + r.name + '" and its icon before your name in game.'}>
            <span class="rank-icon">
              <RankSprite rank={r} />
            </span>
            <span class="rank-name" style={{ color: rankColour(r) }}>
              {r.name}
            </span>
            {current === r && <span class="green-text rank-tick"> ✓</span>}
            <span class={'rank-min' + (current && r.min_cents <= current.min_cents ? ' green-text' : '')}>{r.min_cents <= 1 ? 'Any' : r.min}</span>
          </li>
        ))}
      </ul>
      <div class="rank-me">
        {character ? (
          <>
            <div class="rank-total">
              <span>{character.name}</span>
              <span class={current ? 'green-text' : ''}>{rankAmount(prefix, donated)}</span>
            </div>
            {progress?.next ? (
              <>
                <div class="rank-next">
                  <span class="muted">Next rank</span> <RankSprite rank={progress.next} />
                  <span style={{ color: rankColour(progress.next) }}>{progress.next.name}</span>
                </div>
                <div class="progress rank-progress" role="progressbar" aria-label={'Progress to ' + progress.next.name} aria-valuetext={progress.label} aria-valuemin={0} aria-valuemax={100} aria-valuenow={Math.floor(progress.fraction * 100)}>
                  <div class="progress-fill" style={{ width: progress.fraction * 100 + '%' }} />
                  <span class="progress-label">{progress.label}</span>
                </div>
                <div class="small muted">{progress.toGo}</div>
              </>
            ) : (
              <div class="green-text">The highest rank.</div>
            )}
          </>
        ) : (
          <div class="muted">{signedIn ? 'Pick a character to see its total.' : 'Sign in to see your total.'}</div>
        )}
      </div>
      {benefits && benefits.length > 0 && (
        <button type="button" class="btn small stone wide" onClick={() => setOpen(true)}>
          Donator benefits
        </button>
      )}
      {open && benefits && <BenefitsTable ranks={ranks} benefits={benefits} onClose={() => setOpen(false)} />}
    </section>
  );
}

/** The benefits per rank, as a modal: closed by "×", Escape or a press on the backdrop. */
export function BenefitsTable({ ranks, benefits, onClose }: { ranks: DonatorRank[]; benefits: DonatorBenefit[]; onClose: () => void }) {
  const box = useRef<HTMLDivElement>(null);
  const closer = useRef<HTMLButtonElement>(null);
  useModalKeys(box, true, onClose);
  useLayoutEffect(() => closer.current?.focus(), []);
  const rows = benefits.filter((b) => b.values.length === ranks.length);
  return (
    <div class="backdrop" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div ref={box} class="dialog benefits frame-box" role="dialog" aria-modal="true" aria-label="Donator Benefits">
        <button ref={closer} type="button" class="chooser-close benefits-close" aria-label="Close" onClick={onClose}>
          ×
        </button>
        <table class="benefits-table">
          <thead>
            <tr>
              <th class="orange">Donator Benefits</th>
              {ranks.map((r) => (
                <th key={r.name}>
                  <RankSprite rank={r} />
                  <div style={{ color: rankColour(r) }}>{r.name}</div>
                  <div class="small muted">({shortMinimum(r.min)})</div>
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {rows.map((b) => (
              <tr key={b.text}>
                <td>{b.text}</td>
                {b.values.map((v, i) => (
                  <td key={i} class={v === true ? 'green-text' : v === false ? 'muted' : 'yellow'}>
                    {v === true ? '✓' : v === false ? '✗' : v}
                  </td>
                ))}
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </div>
  );
}
