// The progress bar of every screen: indeterminate without a total, else filled with a label.
// Its spoken name is `name`, else the label it shows; the label is also its spoken value.
export function ProgressBar({ done, total, label, name }: { done: number; total: number; label?: string; name?: string }) {
  if (!(total > 0))
    return (
      <div class="progress indeterminate" role="progressbar" aria-busy="true" aria-label={name ?? label ?? 'Working'}>
        <div class="progress-fill" />
      </div>
    );
  const pct = Math.min(100, (done / total) * 100);
  const shown = label ?? Math.floor(pct) + '%';
  return (
    <div class="progress" role="progressbar" aria-label={name ?? shown} aria-valuetext={shown} aria-valuemin={0} aria-valuemax={100} aria-valuenow={Math.floor(pct)}>
      <div class="progress-fill" style={{ width: pct + '%' }} />
      <span class="progress-label">{shown}</span>
    </div>
  );
}
