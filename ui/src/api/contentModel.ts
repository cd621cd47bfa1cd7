// Content pages as the server stores them: rows of columns of typed blocks, read defensively
// (staff write them by hand), and the small text format of their text blocks. Everything here
// is pure; the views only draw what these functions return.
import { assetUrl } from '../util/assets';
import type { Target } from '../util/routes';
import { encodePart } from '../util/wellFormed';

export type Json = Record<string, unknown>;

export interface ContentPage {
  slug: string;
  title: string;
  content: { rows: ContentRow[] };
  publishedAt: string;
  /** The answer as the server gave it (kept for the next visit). */
  source: Json;
}

export interface ContentColumn {
  width: number;
  blocks: unknown[];
}

export interface ContentRow {
  id: string;
  columns: ContentColumn[];
}

export const MAX_COLUMNS = 3;

export const isRecord = (v: unknown): v is Json => typeof v === 'object' && v !== null && !Array.isArray(v);

/** A text field: anything that is not a text reads as empty. */
export function readText(v: unknown): string {
  return typeof v === 'string' ? v : '';
}

/** A whole number within bounds: finite values rounded and clamped, anything else the default. */
export function readNumber(v: unknown, min: number, max: number, fallback: number): number {
  if (typeof v !== 'number' || !Number.isFinite(v)) return fallback;
  return Math.min(max, Math.max(min, Math.round(v)));
}

/** A flag that is on unless the block says false. */
export function readFlag(v: unknown, fallback: boolean): boolean {
  return typeof v === 'boolean' ? v : fallback;
}

export type Colour = 'orange' | 'yellow' | 'muted' | 'white';
const COLOURS: Colour[] = ['orange', 'yellow', 'muted', 'white'];

export function readColour(v: unknown, fallback: Colour): Colour {
  return COLOURS.includes(v as Colour) ? (v as Colour) : fallback;
}

/** The page record of a server answer; null when it is not one. */
export function readPage(slug: string, a: unknown): ContentPage | null {
  if (!isRecord(a)) return null;
  const content = isRecord(a.content) ? a.content : {};
  const rows = Array.isArray(content.rows) ? content.rows : [];
  return {
    slug,
    title: readText(a.title),
    publishedAt: readText(a.published_at),
    source: a,
    content: {
      rows: rows.filter(isRecord).map((r, i) => {
        const widths = Array.isArray(r.widths) ? r.widths : [];
        const columns = (Array.isArray(r.columns) ? r.columns : []).slice(0, MAX_COLUMNS);
        return {
          id: readText(r.id) || 'row' + i,
          columns: columns.map((c, j) => ({
            width: readNumber(widths[j], 1, 3, 1),
            blocks: isRecord(c) && Array.isArray(c.blocks) ? c.blocks : [],
          })),
        };
      }),
    },
  };
}

/** Every block of a page, row by row and column by column, in order. */
export function allBlocks(page: ContentPage): Json[] {
  return page.content.rows.flatMap((r) => r.columns.flatMap((c) => c.blocks.filter(isRecord)));
}

/** The blocks a panel holds, without nested panels. */
export function panelBlocks(panel: Json): Json[] {
  return (Array.isArray(panel.blocks) ? panel.blocks : []).filter(isRecord).filter((b) => b.type !== 'panel');
}

// ---- targets ----

const NAMED = /^(screen|page|product):([a-z0-9_-]{1,60})$/;

/** A link address inside a text: a safe https address, a screen, page or product, else none. */
export function textTarget(address: string): Target | null {
  if (address.startsWith('https://') && address.length > 8 && !/[\s"'<>\\`]/.test(address)) return { type: 'url', value: address };
  const m = NAMED.exec(address);
  return m ? { type: m[1], value: m[2] } : null;
}

/** A block's target record ({type, value}); url targets must be https. */
export function blockTarget(v: unknown): Target | null {
  if (!isRecord(v)) return null;
  const type = readText(v.type);
  const value = readText(v.value);
  if (!value) return null;
  if (type === 'url') return textTarget(value)?.type === 'url' ? { type, value } : null;
  if (type === 'screen' || type === 'page' || type === 'product') return { type, value };
  return null;
}

// ---- the text format ----

export type Inline =
  | { kind: 'text'; text: string }
  | { kind: 'bold'; text: string }
  | { kind: 'yellow'; text: string }
  | { kind: 'italic'; text: string }
  | { kind: 'code'; text: string }
  | { kind: 'link'; label: string; target: Target | null };

export type Paragraph = { kind: 'para'; lines: Inline[][] } | { kind: 'list'; items: Inline[][] };

export interface FormatRules {
  /** Single stars: yellow on content pages, italic in the wiki. */
  star: 'yellow' | 'italic';
  /** Game commands ("::name") in code style. */
  commands: boolean;
}

export const CONTENT_FORMAT: FormatRules = { star: 'yellow', commands: false };
export const WIKI_FORMAT: FormatRules = { star: 'italic', commands: true };

const LIST_LINE = /^[-*] /;

/** One line's inline marks: bold, star, links and (in the wiki) game commands. */
export function parseInline(line: string, rules: FormatRules = CONTENT_FORMAT): Inline[] {
  const out: Inline[] = [];
  let plain = '';
  const flush = () => {
    if (plain) out.push({ kind: 'text', text: plain });
    plain = '';
  };
  let i = 0;
  while (i < line.length) {
    const rest = line.slice(i);
    let m: RegExpExecArray | null;
    if ((m = /^\*\*([^*]+)\*\*/.exec(rest))) {
      flush();
      out.push({ kind: 'bold', text: m[1] });
    } else if ((m = /^\*([^*]+)\*/.exec(rest))) {
      flush();
      out.push({ kind: rules.star, text: m[1] });
    } else if ((m = /^\[([^\]]*)\]\(([^)]*)\)/.exec(rest))) {
      flush();
      out.push({ kind: 'link', label: m[1], target: textTarget(m[2].trim()) });
    } else if (rules.commands && (m = /^::[a-z][a-z0-9_]*/.exec(rest)) && !/[A-Za-z0-9_:]$/.test(plain)) {
      flush();
      out.push({ kind: 'code', text: m[0] });
    } else {
      plain += line[i];
      i += 1;
      continue;
    }
    i += m[0].length;
  }
  flush();
  return out;
}

/** Paragraphs split on empty lines; content pages make a list only of paragraphs that are all list lines. */
function paragraphsOf(text: string): string[][] {
  return text
    .replace(/\r\n?/g, '\n')
    .split(/\n\s*\n/)
    .map((p) => p.split('\n').filter((l) => l.trim() !== ''))
    .filter((p) => p.length > 0);
}

export function parseText(text: unknown): Paragraph[] {
  return paragraphsOf(readText(text)).map((lines) =>
    lines.every((l) => LIST_LINE.test(l))
      ? { kind: 'list', items: lines.map((l) => parseInline(l.slice(2), CONTENT_FORMAT)) }
      : { kind: 'para', lines: lines.map((l) => parseInline(l, CONTENT_FORMAT)) },
  );
}

/** The wiki's format: list lines and plain lines mix, each run of list lines its own list. */
export function parseWikiText(text: unknown): Paragraph[] {
  const out: Paragraph[] = [];
  for (const lines of paragraphsOf(readText(text))) {
    let run: Paragraph | null = null;
    for (const l of lines) {
      const list = LIST_LINE.test(l);
      const inline = parseInline(list ? l.slice(2) : l, WIKI_FORMAT);
      if (list && run?.kind === 'list') run.items.push(inline);
      else if (!list && run?.kind === 'para') run.lines.push(inline);
      else out.push((run = list ? { kind: 'list', items: [inline] } : { kind: 'para', lines: [inline] }));
    }
  }
  return out;
}

/** A text with its marks taken away: link labels, no stars or list marks, spaces collapsed. */
export function plainText(text: unknown): string {
  return readText(text)
    .split('\n')
    .map((l) => l.replace(LIST_LINE, ''))
    .join(' ')
    .replace(/\[([^\]]*)\]\([^)]*\)/g, '$1')
    .replace(/\*+/g, '')
    .replace(/\s+/g, ' ')
    .trim();
}

// ---- times ----

/** A published time: "date time" (UTC unless it names a zone) or an ISO time; null when it does not parse. */
export function parseTime(v: unknown): Date | null {
  const s = readText(v).trim();
  if (!s) return null;
  let iso = s;
  const m = /^(\d{4}-\d{2}-\d{2})[ T](\d{2}:\d{2}(?::\d{2}(?:\.\d+)?)?)(.*)$/.exec(s);
  if (m) iso = m[1] + 'T' + m[2] + (m[3].trim() === '' ? 'Z' : m[3].trim());
  const d = new Date(iso);
  return Number.isNaN(d.getTime()) ? null : d;
}

const BRITISH = new Intl.DateTimeFormat('en-GB', { weekday: 'short', day: 'numeric', month: 'short', hour: '2-digit', minute: '2-digit', hour12: false });

/** The end of a countdown in British form on the player's clock, e.g. "Wed 30 Jun, 21:00". */
export function britishEnd(d: Date): string {
  const part = (type: string) => BRITISH.formatToParts(d).find((p) => p.type === type)?.value ?? '';
  return part('weekday') + ' ' + part('day') + ' ' + part('month') + ', ' + part('hour') + ':' + part('minute');
}

export type HeadingSize = 'large' | 'medium' | 'small';

/** A heading's size (large 32 px, medium 24 px, small 16 px), alignment and colour. */
export function headingLook(b: Json): { size: HeadingSize; align: 'center' | 'left'; color: Colour } {
  const size = b.size === 'medium' || b.size === 'small' ? b.size : 'large';
  return { size, align: b.align === 'center' ? 'center' : 'left', color: readColour(b.color, 'orange') };
}

/** The products a products block lists: picked ids in their order, a category, or the featured ones (all when none is). */
export function blockProducts<P extends { id: string; category: string; featured: boolean }>(b: Json, products: P[]): P[] {
  const limit = readNumber(b.limit, 1, 12, 4);
  let out: P[];
  if (b.mode === 'pick') {
    const ids = Array.isArray(b.ids) ? b.ids.map((x) => (typeof x === 'number' ? String(x) : readText(x))) : [];
    out = ids.map((id) => products.find((p) => p.id === id)).filter((p): p is P => p !== undefined);
  } else if (b.mode === 'category') out = products.filter((p) => p.category === readText(b.category));
  else {
    const featured = products.filter((p) => p.featured);
    out = featured.length > 0 ? featured : products;
  }
  return out.slice(0, limit);
}


/** An image block's address: `src` overrides; sprites and uploads come from the server, art from the page. */
export function imageUrl(b: Json, serverUrl: (p: string) => string): string | null {
  const src = readText(b.src).trim();
  if (src) return src.startsWith('https://') || src.startsWith('/') ? serverUrl(src) : null;
  const source = isRecord(b.source) ? b.source : {};
  const value = typeof source.value === 'number' ? String(source.value) : readText(source.value);
  if (!value) return null;
  if (source.kind === 'sprite') return serverUrl('/launcher/v2/sprite/' + encodePart(value) + '.png');
  if (source.kind === 'art') return assetUrl(value.includes('/') ? value : 'art/' + value);
  return serverUrl('/launcher/v2/ui/media/' + encodePart(value));
}

/** One slug's page as the page remembers it: undefined until its first answer; null when the server has none. */
export interface PageSlot {
  page: ContentPage | null | undefined;
  error: string | null;
  loading: boolean;
}

export const EMPTY_SLOT: PageSlot = { page: undefined, error: null, loading: false };
