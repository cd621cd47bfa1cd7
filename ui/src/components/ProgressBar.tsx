// The progress bar of every screen: indeterminate without a total, else filled with a label.
export function ProgressBar({ done, total, label }: { done: number; total: number; label?: string }) {
  if (!(total > 0))
    return (
      <div class="progress indeterminate" role="progressbar" aria-busy="true">
        <div class="progress-fill" />
      </div>
    );
  const pct = Math.min(100, (done / total) * 100);
  return (
    <div class="progress" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={Math.floor(pct)}>
      <div class="progress-fill" style={{ width: pct + '%' }} />
      <span class="progress-label">{label ?? Math.floor(pct) + '%'}</span>
    </div>
  );
}
