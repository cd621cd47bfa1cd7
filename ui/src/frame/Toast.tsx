// The one toast, over everything.
import { usePageState } from './context';

export function Toast() {
  const s = usePageState();
  if (!s.toast) return null;
  return (
    <div class="toast" role="status" aria-live="polite">
      {s.toast}
    </div>
  );
}
