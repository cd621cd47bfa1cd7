// The podium's 3D figure asks the viewer for the podium's view: the character card's framing
// without zoom by the player.
import { afterEach, expect, test, vi } from 'vitest';
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { FrameContext } from '../../src/frame/context';

const mounted: { options: Record<string, unknown>; what: string; look: Record<string, unknown> }[] = [];
vi.mock('../../src/models/index', async (original) => ({
  ...(await original<typeof import('../../src/models/index')>()),
  mountModelViewer: (_slot: HTMLElement, _model: unknown, options: Record<string, unknown>, what: string, look: Record<string, unknown>) => {
    mounted.push({ options, what, look });
    return { dispose() {} };
  },
}));

const { PodiumFigure } = await import('../../src/features/hiscores/pictures');

let root: HTMLElement;
afterEach(() => {
  render(null, root);
  root.remove();
});

test('the podium viewer: spin, pitch 6, fill 0.95, zoom 1.1, not zoomable, the fixed tooltip', async () => {
  const frame: any = { api: { podiumModel: async () => ({ format: 1 }) } };
  const made = new Map();
  frame.use = (A: any) => made.get(A) ?? made.set(A, new A(frame)).get(A);
  root = document.createElement('div');
  document.body.appendChild(root);
  await act(async () => {
    render(
      <FrameContext.Provider value={frame as any}>
        <PodiumFigure rank={1} name="Wren" board="overall" gameMode={-1} xpMode={-1} />
      </FrameContext.Provider>,
      root,
    );
  });
  await act(async () => void (await new Promise((r) => setTimeout(r, 0))));
  expect(mounted).toHaveLength(1);
  const { options, what, look } = mounted[0];
  expect({ spin: options.spin ?? true, pitch: options.pitch, fill: options.fill, zoom: options.zoom, zoomable: options.zoomable }).toEqual({
    spin: true,
    pitch: 6,
    fill: 0.95,
    zoom: 1.1,
    zoomable: false,
  });
  expect([what, look.title]).toEqual(['character', 'Drag to turn, double-click to reset']);
  expect(root.querySelector('.hs-figure')!.getAttribute('aria-label')).toBe('Wren, rank 1, in 3D');
});
