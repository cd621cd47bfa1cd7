// The pictures the hiscores draw from game models: the podium's characters and the activity
// log's item icons. Until the page has its 3D viewer and icon renderer these draw the fallback
// (a placeholder figure, an empty icon slot); the viewer fills them in here, and only here.

export interface PodiumFigureProps {
  rank: number;
  name: string;
  /** The board and filters the podium model is asked for (GET /launcher/v2/model/podium/<rank>). */
  board: string;
  gameMode: number;
  xpMode: number;
}

/** A podium place's character: the fallback picture a 3D character is drawn over. */
export function PodiumFigure({ rank, name }: PodiumFigureProps) {
  return (
    <div class="hs-figure" role="img" aria-label={name + ', rank ' + rank}>
      <svg viewBox="0 0 40 80" width="60" height="120" aria-hidden="true">
        <circle cx="20" cy="12" r="9" />
        <path d="M8 26 h24 l4 26 h-7 l-2 26 h-6 v-22 h-2 v22 h-6 l-2 -26 h-7 z" />
      </svg>
    </div>
  );
}

/** An activity line's item icon; nothing shows for a line without an item. */
export function ActivityIcon({ itemId }: { itemId: number | null }) {
  if (itemId === null) return null;
  return <span class="hs-icon" data-item={itemId} aria-hidden="true" />;
}
