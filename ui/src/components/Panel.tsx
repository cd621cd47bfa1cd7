// A titled panel, and a row of label, control and hint (the settings screen's building blocks).
import type { ComponentChildren } from 'preact';

export function Row({ label, hint, children }: { label: string; hint?: string; children: ComponentChildren }) {
  return (
    <div class="row">
      <span class="row-label">{label}</span>
      <div class="row-body">
        <div class="row-control">{children}</div>
        {hint && <div class="row-hint small muted">{hint}</div>}
      </div>
    </div>
  );
}

export function Panel({ title, children }: { title: string; children: ComponentChildren }) {
  return (
    <section class="panel frame-box" aria-label={title}>
      <h2>{title}</h2>
      {children}
    </section>
  );
}
