// The pictures the hiscores draw from game models: the podium's characters in 3D and the
// activity log's item icons. Each keeps its fallback (a plain figure, an empty icon slot) until
// the model or icon is ready, and for good when it fails.
import { useEffect, useRef, useState } from 'preact/hooks';
import { PagePictures } from '../../components/ProductPicture';
import { useFrame } from '../../frame/context';
import { mountModelViewer, TOOLTIP_FIXED, type ModelViewer } from '../../models/index';
import { HiscoresActions } from './actions';

export interface PodiumFigureProps {
  rank: number;
  name: string;
  /** The board and filters the podium model is asked for (GET /launcher/v2/model/podium/<rank>). */
  board: string;
  gameMode: number;
  xpMode: number;
}

/** A podium place's character: the server's model of that place in 3D over a plain figure. */
export function PodiumFigure({ rank, name, board, gameMode, xpMode }: PodiumFigureProps) {
  const frame = useFrame();
  const slot = useRef<HTMLDivElement>(null);
  const [shown, setShown] = useState(false);
  useEffect(() => {
    let viewer: ModelViewer | null = null;
    let gone = false;
    setShown(false);
    frame
      .use(HiscoresActions)
      .podiumModel(rank, board, gameMode, xpMode)
      .then((json) => {
        if (gone || !json || !slot.current) return;
        viewer = mountModelViewer(
          slot.current,
          json,
          { zoomable: false, pitch: 6, fill: 0.95, zoom: 1.1, onContextLost: () => setShown(false), onContextRestored: () => setShown(true) },
          'character',
          { className: 'hs-model', title: TOOLTIP_FIXED },
        );
        if (viewer) setShown(true);
      })
      .catch((e) => console.warn('3D character unavailable:', e));
    return () => {
      gone = true;
      viewer?.dispose();
    };
  }, [frame, rank, board, gameMode, xpMode]);
  return (
    <div class="hs-figure" role="img" aria-label={name + ', rank ' + rank + (shown ? ', in 3D' : '')}>
      <div ref={slot} style={{ display: 'contents' }} />
      {!shown && (
        <svg viewBox="0 0 40 80" width="60" height="120" aria-hidden="true">
          <circle cx="20" cy="12" r="9" />
          <path d="M8 26 h24 l4 26 h-7 l-2 26 h-6 v-22 h-2 v22 h-6 l-2 -26 h-7 z" />
        </svg>
      )}
    </div>
  );
}

/** An activity line's item icon: the page's own icon of the item, trimmed; nothing without an item. */
export function ActivityIcon({ itemId }: { itemId: number | null }) {
  const frame = useFrame();
  const [src, setSrc] = useState<string | null>(null);
  useEffect(() => {
    if (itemId === null) return;
    let gone = false;
    setSrc(null);
    frame
      .use(PagePictures)
      .icons.get(itemId, true)
      .then((address) => {
        if (!gone) setSrc(address);
      })
      .catch(() => undefined);
    return () => {
      gone = true;
    };
  }, [frame, itemId]);
  if (itemId === null) return null;
  return (
    <span class="hs-icon" data-item={itemId} aria-hidden="true">
      {src && <img src={src} alt="" />}
    </span>
  );
}
