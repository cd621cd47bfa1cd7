// The navigation table and interface texts of the server's ui answer (and of the page's stored
// copy of it), read to their types: a tab without an id, label or target is left out.
import type { NavTab } from '../util/routes';
import { isRecord, recordOf, records, textOr, textOrNull, type Json } from './read';

export function readTab(t: Json): NavTab | null {
  const id = textOr(t.id, '', 100);
  const label = textOr(t.label, '', 100);
  const target = isRecord(t.target) ? { type: textOr(t.target.type, '', 20), value: textOr(t.target.value, '', 200) } : null;
  if (!id || !label || !target || !target.type) return null;
  const icon = isRecord(t.icon) ? { type: textOr(t.icon.type, 'builtin', 20), value: textOr(t.icon.value, '', 200) } : { type: 'builtin', value: '' };
  const iconUrl = textOrNull(t.icon_url, 2000);
  return iconUrl ? { id, label, target, icon, icon_url: iconUrl } : { id, label, target, icon };
}

/** The usable tabs, each id once. */
export function readNav(v: unknown): NavTab[] {
  const seen = new Set<string>();
  const out: NavTab[] = [];
  for (const t of records(v, 50).map(readTab)) {
    if (t && !seen.has(t.id)) {
      seen.add(t.id);
      out.push(t);
    }
  }
  return out;
}

export const readStrings = (v: unknown): Record<string, string> => recordOf(v, (x) => textOrNull(x, 2000));
