// The Play panel (the Play button, the status line, the progress bar, "Update now") and the
// visuals chooser that comes before Play.
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { useFrame, usePageState } from '../../frame/context';
import { useModalKeys } from '../../frame/modal';
import { ProgressBar } from '../../components/ProgressBar';
import { assetUrl } from '../../util/assets';
import { PlayActions } from './actions';
import { LOOKS, playButton, progressBar, showUpdateNow, statusLine, type Look } from './model';
import './play.css';

export function PlayPanel() {
  const frame = useFrame();
  const actions = frame.use(PlayActions);
  const s = usePageState();
  const [choosing, setChoosing] = useState(false);
  const inLauncher = frame.host.managesClient;
  const text = frame.text.bind(frame);
  const button = playButton(s, inLauncher, text);
  const line = inLauncher ? statusLine(s, text) : s.status ? { text: s.status, tone: 'yellow' as const } : null;
  const bar = inLauncher ? progressBar(s) : null;
  const webClient = s.info?.webClientUrl;
  return (
    <div class="play-panel frame-box">
      <button
        type="button"
        class="btn green play-btn"
        disabled={button.disabled}
        onClick={() => (inLauncher ? setChoosing(true) : actions.openWebClient())}
      >
        {button.label}
      </button>
      {inLauncher ? (
        <button type="button" class="btn stone wide" disabled={!webClient} onClick={() => webClient && void frame.openUrl(webClient)}>
          {frame.text('play.browser')}
        </button>
      ) : (
        <p class="small muted play-web">
          {frame.text('play.web_line')}{' '}
          {s.info?.downloadUrl && (
            <button type="button" class="link" onClick={() => void frame.openUrl(s.info!.downloadUrl!)}>
              {frame.text('play.download')}
            </button>
          )}
        </p>
      )}
      {bar && <ProgressBar done={bar.done} total={bar.total} label={bar.label} name="Play progress" />}
      <div class="play-foot">
        <span class={'play-status tone-' + (line?.tone ?? 'muted')} role="status" aria-label="Play status">
          {line?.text ?? ''}
        </span>
        {showUpdateNow(s, inLauncher) && (
          <button type="button" class="link small" onClick={() => void actions.updateClient()}>
            Update now
          </button>
        )}
      </div>
      {choosing && (
        <VisualsChooser
          onClose={() => setChoosing(false)}
          onPlay={(look, hd) => {
            setChoosing(false);
            void actions.playWith(look, hd);
          }}
        />
      )}
    </div>
  );
}

export function VisualsChooser({ onClose, onPlay }: { onClose: () => void; onPlay: (look: Look['look'], hd: boolean) => void }) {
  const s = usePageState();
  const [look, setLook] = useState<Look['look']>(s.settings.look === '634' ? '634' : 'vale');
  const [hd, setHd] = useState(s.settings.graphics === 'hd');
  const box = useRef<HTMLDivElement>(null);
  // Latest choice for the key handler, which is registered once.
  const choice = useRef({ look, hd });
  choice.current = { look, hd };
  useModalKeys(box, true, onClose);

  // From the draw that shows the chooser, not the next painted frame: keys pressed at once go to it.
  useLayoutEffect(() => {
    box.current?.querySelector<HTMLElement>('[aria-checked="true"]')?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Enter') {
        const t = e.target as HTMLElement | null;
        if (t?.closest('button, input')) return;
        e.preventDefault();
        onPlay(choice.current.look, choice.current.hd);
      }
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, []);

  return (
    <div class="backdrop" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div ref={box} class="dialog play-chooser frame-box" role="dialog" aria-modal="true" aria-labelledby="chooser-title">
        <div class="play-chooser-head">
          <h2 id="chooser-title">Choose your visuals</h2>
          <button type="button" class="chooser-close" aria-label="Close" onClick={onClose}>
            ×
          </button>
        </div>
        <div
          class="play-looks"
          role="radiogroup"
          aria-label="Visuals"
          onKeyDown={(e) => {
            if (!['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown'].includes(e.key)) return;
            e.preventDefault();
            const at = LOOKS.findIndex((l) => l.look === look);
            const next = LOOKS[(at + (e.key === 'ArrowLeft' || e.key === 'ArrowUp' ? LOOKS.length - 1 : 1)) % LOOKS.length];
            setLook(next.look);
            box.current?.querySelector<HTMLElement>('[data-look="' + next.look + '"]')?.focus();
          }}
        >
          {LOOKS.map((l) => {
            const on = l.look === look;
            return (
              <div
                key={l.look}
                data-look={l.look}
                class={'play-look' + (on ? ' on' : '')}
                role="radio"
                aria-checked={on}
                tabIndex={on ? 0 : -1}
                onClick={() => setLook(l.look)}
                onDblClick={() => {
                  setLook(l.look);
                  onPlay(l.look, hd);
                }}
              >
                <span class="play-look-pic">
                  <img src={assetUrl(hd ? l.hd : l.ld)} alt="" width={320} height={180} />
                  {l.beta && <span class="play-badge">Beta</span>}
                  {on && (
                    <span class="tick" aria-hidden="true">
                      ✓
                    </span>
                  )}
                </span>
                <b class="play-look-title">{l.title}</b>
                <span class="play-look-line">{l.line}</span>
              </div>
            );
          })}
        </div>
        <div class="play-chooser-foot">
          <label class="check" title="Lumen HD on. Turn it off on older machines.">
            <input type="checkbox" checked={hd} onChange={(e) => setHd((e.target as HTMLInputElement).checked)} />
            High detail
          </label>
          <span class="header-space" />
          <button type="button" class="btn stone" onClick={onClose}>
            Cancel
          </button>
          <button type="button" class="btn green" onClick={() => onPlay(look, hd)}>
            Play
          </button>
        </div>
      </div>
    </div>
  );
}
