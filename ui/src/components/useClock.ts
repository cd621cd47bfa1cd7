// The time for countdowns on screen: redrawn every second on the frame's screen clock, so it
// rests while the window is minimised or hidden and stops when its view goes.
import { useEffect, useState } from 'preact/hooks';
import { useFrame } from '../frame/context';

/** Now, moved every second while `ticking` (a view with nothing counting down passes false). */
export function useClock(ticking = true): number {
  const frame = useFrame();
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!ticking) return;
    setNow(Date.now());
    const id = frame.screenTimers.setInterval(() => setNow(Date.now()), 1000);
    return () => frame.screenTimers.clearTimeout(id);
  }, [ticking, frame]);
  return ticking ? now : Date.now();
}
