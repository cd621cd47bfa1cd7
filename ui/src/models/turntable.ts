// Turntables: 100 pictures of an item model turning once, as a render set the store's product
// pictures play (delay 2, i.e. 40 ms a picture: one turn in 4 seconds). One shared off-screen
// viewer makes them one at a time and gives the page its turn every 20 pictures.
import { decodeModel } from './description';
import { ModelViewer } from './viewer';
import { documentVisibility, whenShown } from '../util/timers';

export const TURNTABLE_PICTURES = 100;
export const TURNTABLE_SIZE = 200;
export const TURNTABLE_DELAY = 2;
const PICTURES_BETWEEN_PAUSES = 20;

/** A render set as the product pictures play it: frame addresses and per-frame delays (× 20 ms). */
export interface RenderSet {
  frames: string[];
  delays: number[] | null;
}

export interface TurntableOptions {
  /** Gives the page its turn (default: a zero timeout, once the page is shown). */
  pause?: () => Promise<void>;
  /** The off-screen canvas for the shared viewer (default: a new canvas element). */
  canvas?: () => HTMLCanvasElement;
}

export class Turntables {
  private readonly made = new Map<number, Promise<RenderSet | null>>();
  private queue: Promise<unknown> = Promise.resolve();
  private viewer: ModelViewer | null | undefined;

  constructor(
    /** The item's model description (GET /launcher/v2/model/item/<id>), or null. */
    private readonly load: (id: number) => Promise<unknown | null>,
    private readonly options: TurntableOptions = {},
  ) {}

  /** The item's turntable, made once; null when there is none (no model or faces, a failure, no 3D). */
  get(id: number): Promise<RenderSet | null> {
    let p = this.made.get(id);
    if (!p) {
      p = this.make(id);
      this.made.set(id, p);
    }
    return p;
  }

  private async make(id: number): Promise<RenderSet | null> {
    let description: unknown;
    try {
      description = await this.load(id);
    } catch {
      return null;
    }
    if (!description) return null;
    const turn = this.queue.then(() => this.picture(id, description));
    this.queue = turn.catch(() => null);
    return turn;
  }

  private async picture(id: number, description: unknown): Promise<RenderSet | null> {
    const frames: string[] = [];
    try {
      const model = decodeModel(description);
      if (model.faceCount === 0) return null;
      const viewer = this.sharedViewer();
      if (!viewer) return null;
      viewer.setModel(model);
      await viewer.texturesSettled();
      // Pictures are made for the screen only: while the window is hidden the work waits.
      const pause = this.options.pause ?? (() => whenShown(documentVisibility).then(() => new Promise<void>((ok) => setTimeout(ok, 0))));
      for (let i = 0; i < TURNTABLE_PICTURES; i++) {
        frames.push(URL.createObjectURL(await viewer.snapshot(TURNTABLE_SIZE, TURNTABLE_SIZE, i * (360 / TURNTABLE_PICTURES))));
        if ((i + 1) % PICTURES_BETWEEN_PAUSES === 0) await pause();
      }
      return { frames, delays: new Array<number>(TURNTABLE_PICTURES).fill(TURNTABLE_DELAY) };
    } catch (e) {
      for (const f of frames) URL.revokeObjectURL(f);
      console.warn(`3D model unavailable: item ${id}:`, e instanceof Error ? e.message : String(e));
      return null;
    }
  }

  private sharedViewer(): ModelViewer | null {
    if (this.viewer === undefined) {
      try {
        const canvas = this.options.canvas?.() ?? document.createElement('canvas');
        this.viewer = new ModelViewer(canvas, {
          spin: false,
          interactive: false,
          pitch: 8,
          fill: 0.92,
          // A lost context: the next turntable starts over on a fresh canvas.
          onContextLost: () => {
            this.viewer?.dispose();
            this.viewer = undefined;
          },
        });
      } catch (e) {
        console.warn('3D model unavailable:', e instanceof Error ? e.message : String(e));
        this.viewer = null;
      }
    }
    return this.viewer;
  }
}
