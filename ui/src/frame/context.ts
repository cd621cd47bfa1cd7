// How views reach the page: one context holding the frame, and a hook that subscribes for the
// view's lifetime. A feature's view takes its own feature's actions with `useFrame().use(...)`,
// and asks other features' work of `useFrame().services`.
import { createContext } from 'preact';
import { useContext, useEffect, useReducer } from 'preact/hooks';
import type { Frame } from './controller';
import type { PageState } from '../state/store';

export const FrameContext = createContext<Frame>(null as unknown as Frame);

export function useFrame(): Frame {
  return useContext(FrameContext);
}

/** The state record; the view re-renders after each batch of changes while it is shown. */
export function usePageState(): PageState {
  const frame = useFrame();
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const seen = frame.store.version;
  useEffect(() => frame.store.subscribe(redraw as () => void, seen), [frame]);
  return frame.store.state;
}
