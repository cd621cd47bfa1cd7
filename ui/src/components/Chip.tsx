// A small label on pictures and prices: a percentage, "Limited", a stock count, a countdown.
import type { ComponentChildren } from 'preact';

export function Chip({ tone, class: extra = '', children }: { tone: 'red' | 'orange' | 'gold' | 'dark' | 'green'; class?: string; children: ComponentChildren }) {
  return <span class={'tag-chip tag-' + tone + (extra ? ' ' + extra : '')}>{children}</span>;
}
