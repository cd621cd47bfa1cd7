// The wiki's rules over content pages: groups from the main page's link panels, how an article
// splits into infobox, lead, body and navigation boxes, its sections, and the in-page search.
import { WIKI_SLUG } from '../../util/routes';
import { allBlocks, blockTarget, isRecord, panelBlocks, parseTime, plainText, readText, type ContentPage, type Json } from '../../api/contentModel';

export const MAIN_SLUG = 'wiki';
export const WIKI_NAME = 'Tarn-Wick Wiki';

export interface WikiLink {
  slug: string;
  label: string;
}

export interface WikiGroup {
  title: string;
  links: WikiLink[];
}

/** A panel whose blocks other than images are all buttons, at least one. */
export function isLinkPanel(b: Json): boolean {
  if (b.type !== 'panel') return false;
  const rest = (Array.isArray(b.blocks) ? b.blocks : []).filter((x) => !(isRecord(x) && x.type === 'image'));
  return rest.length > 0 && rest.every((x) => isRecord(x) && x.type === 'button');
}

/** The wiki pages a panel's buttons lead to, other than the main page. */
export function panelLinks(panel: Json): WikiLink[] {
  const out: WikiLink[] = [];
  for (const b of panelBlocks(panel)) {
    if (b.type !== 'button') continue;
    const t = blockTarget(b.target);
    if (t?.type === 'page' && t.value !== MAIN_SLUG && WIKI_SLUG.test(t.value)) out.push({ slug: t.value, label: readText(b.label) || t.value });
  }
  return out;
}

export function wikiGroups(main: ContentPage | null): WikiGroup[] {
  if (!main) return [];
  return allBlocks(main)
    .filter(isLinkPanel)
    .map((p) => ({ title: readText(p.title) || 'Pages', links: panelLinks(p) }));
}

/** Every article slug of the groups, once, in order. */
export function articleSlugs(groups: WikiGroup[]): string[] {
  return [...new Set(groups.flatMap((g) => g.links.map((l) => l.slug)))];
}

export function groupOf(groups: WikiGroup[], slug: string): WikiGroup | null {
  return groups.find((g) => g.links.some((l) => l.slug === slug)) ?? null;
}

const ICONS: [string[], string][] = [
  [['character', 'account', 'you'], 'icons/tab_778.png'],
  [['realm', 'world', 'around', 'home'], 'icons/icon_676.png'],
  [['fight', 'combat', 'boss', 'raid', 'slayer'], 'skills/skill_197.png'],
  [['new', 'start', 'begin', 'guide'], 'icons/tab_776.png'],
  [['what', 'about'], 'icons/tab_775.png'],
  [['store', 'shop', 'token'], 'icons/icon_5201.png'],
];

/** A group's icon asset by the words of its title. */
export function groupIcon(title: string): string {
  const t = title.toLowerCase();
  return ICONS.find(([words]) => words.some((w) => t.includes(w)))?.[1] ?? 'icons/tab_780.png';
}

/** A section's anchor: "wk-" and the block id with only letters, digits, "_" and "-". */
export function anchorOf(id: unknown): string {
  return 'wk-' + readText(typeof id === 'number' ? String(id) : id).replace(/[^A-Za-z0-9_-]/g, '');
}

const INFOBOX_TITLES = ['in short', 'at a glance', 'infobox'];

export function isInfobox(b: Json): boolean {
  return b.type === 'panel' && INFOBOX_TITLES.includes(readText(b.title).trim().toLowerCase());
}

const isMuted = (b: Json) => b.type === 'text' && b.color === 'muted';

export interface Article {
  title: string;
  lead: Json[];
  infobox: Json | null;
  navs: Json[];
  body: Json[];
}

/** An article's parts: the first infobox, the other link panels, the heading's title and lead, the body. */
export function splitArticle(page: ContentPage): Article {
  let infobox: Json | null = null;
  const navs: Json[] = [];
  const body: Json[] = [];
  for (const b of allBlocks(page)) {
    if (!infobox && isInfobox(b)) infobox = b;
    else if (isLinkPanel(b)) navs.push(b);
    else body.push(b);
  }
  let title = page.title;
  const lead: Json[] = [];
  if (body[0]?.type === 'heading') {
    title = readText(body.shift()!.text) || page.title;
    while (body.length > 0 && isMuted(body[0])) lead.push(body.shift()!);
  }
  return { title, lead, infobox, navs, body };
}

export interface Section {
  id: string;
  heading: string;
}

/** The body's sections: headings with text and panel titles, also inside panels. */
export function sectionsOf(body: Json[]): Section[] {
  const out: Section[] = [];
  const visit = (b: Json) => {
    if (b.type === 'heading' && readText(b.text).trim()) out.push({ id: anchorOf(b.id), heading: readText(b.text).trim() });
    else if (b.type === 'panel') {
      if (readText(b.title).trim()) out.push({ id: anchorOf(b.id), heading: readText(b.title).trim() });
      panelBlocks(b).forEach(visit);
    }
  };
  body.forEach(visit);
  return out;
}

export type InfoRow = { kind: 'pair'; key: string; value: string } | { kind: 'line'; text: string };

const PAIR = /^([^:]{2,24}):\s+(.+)$/;

/** The rows of an infobox's text blocks: "Key: value" lines as pairs, other lines across. */
export function infoboxRows(panel: Json): InfoRow[] {
  const rows: InfoRow[] = [];
  for (const b of panelBlocks(panel)) {
    if (b.type !== 'text') continue;
    for (const raw of readText(b.text).split('\n')) {
      const line = raw.trim().replace(/^[-*] /, '');
      if (!line) continue;
      const m = PAIR.exec(line);
      rows.push(m ? { kind: 'pair', key: m[1].trim(), value: m[2].trim() } : { kind: 'line', text: line });
    }
  }
  return rows;
}

const MONTHS = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September', 'October', 'November', 'December'];

/** "14 December 2026", or empty when the time does not parse. */
export function longDate(v: unknown): string {
  const d = parseTime(v);
  return d ? d.getUTCDate() + ' ' + MONTHS[d.getUTCMonth()] + ' ' + d.getUTCFullYear() : '';
}

export function footerText(publishedAt: unknown): string {
  const date = longDate(publishedAt);
  return (date ? 'This page was last published on ' + date + '. ' : '') + 'Written by the Tarn-Wick team.';
}

/** The main page's first heading and the muted texts right after it. */
export function mainHeader(page: ContentPage): { heading: Json | null; lead: Json[] } {
  const blocks = allBlocks(page);
  const at = blocks.findIndex((b) => b.type === 'heading');
  if (at < 0) return { heading: null, lead: [] };
  const lead: Json[] = [];
  for (let i = at + 1; i < blocks.length && isMuted(blocks[i]); i++) lead.push(blocks[i]);
  return { heading: blocks[at], lead };
}

/** The main page's welcome title. */
export function welcomeTitle(text: string): string {
  return /^welcome\b/i.test(text.trim()) ? text : 'Welcome to the ' + text + '!';
}

// ---- search ----

export interface SearchSection {
  id: string;
  heading: string;
  text: string;
}

export interface SearchEntry {
  slug: string;
  title: string;
  group: string;
  thumb: Json | null;
  intro: string;
  sections: SearchSection[];
}

const firstImage = (blocks: Json[]): Json | null => {
  for (const b of blocks) {
    if (b.type === 'image') return b;
    if (b.type === 'panel') {
      const inner = firstImage(panelBlocks(b));
      if (inner) return inner;
    }
  }
  return null;
};

/** The words a block adds to its section: texts, labels and alt texts. */
function wordsOf(b: Json): string {
  if (b.type === 'text') return plainText(b.text);
  if (b.type === 'button') return plainText(b.label);
  if (b.type === 'image') return plainText(b.alt);
  return '';
}

export function searchEntry(page: ContentPage, groups: WikiGroup[]): SearchEntry {
  const a = splitArticle(page);
  const main = page.slug === MAIN_SLUG;
  const sections: SearchSection[] = [];
  let current: SearchSection | null = null;
  const add = (text: string) => {
    if (current && text) current.text = (current.text + ' ' + text).trim();
  };
  const visit = (b: Json) => {
    if (b.type === 'heading' && readText(b.text).trim()) sections.push((current = { id: anchorOf(b.id), heading: plainText(b.text), text: '' }));
    else if (b.type === 'panel') {
      if (readText(b.title).trim()) sections.push((current = { id: anchorOf(b.id), heading: plainText(b.title), text: '' }));
      panelBlocks(b).forEach(visit);
    } else add(wordsOf(b));
  };
  a.body.forEach(visit);
  const infoTexts = a.infobox ? panelBlocks(a.infobox).filter((b) => b.type === 'text') : [];
  return {
    slug: page.slug,
    title: main ? 'Main Page' : a.title,
    group: groupOf(groups, page.slug)?.title ?? WIKI_NAME,
    thumb: (a.infobox && firstImage(panelBlocks(a.infobox))) || firstImage(allBlocks(page)),
    intro: [...a.lead, ...infoTexts].map((b) => plainText(b.text)).filter(Boolean).join(' '),
    sections,
  };
}

/** About 40 characters before the match and 60 after it, cut at word boundaries, "…" where cut. */
export function snippet(text: string, at: number, length: number): string {
  if (at < 0) {
    at = 0;
    length = 0;
  }
  let start = Math.max(0, at - 40);
  let end = Math.min(text.length, at + length + 60);
  // A cut inside a word moves on to the next word; one at a word's start keeps that word.
  if (start > 0 && text[start - 1] !== ' ') {
    const space = text.indexOf(' ', start);
    if (space >= 0 && space < at) start = space + 1;
  }
  if (end < text.length) {
    const space = text.lastIndexOf(' ', end);
    if (space >= at + length) end = space;
  }
  return (start > 0 ? '…' : '') + text.slice(start, end).trim() + (end < text.length ? '…' : '');
}

export interface PageHit {
  kind: 'page';
  entry: SearchEntry;
  score: number;
}

export interface SectionHit {
  kind: 'section';
  entry: SearchEntry;
  section: SearchSection;
  score: number;
  snippet: string;
}

const byScore = <T extends { score: number; entry: SearchEntry }>(a: T, b: T) => b.score - a.score || a.entry.title.localeCompare(b.entry.title);

/** Suggestions for a query: at most six page hits, then at most six section hits. */
export function suggest(index: SearchEntry[], query: string): (PageHit | SectionHit)[] {
  const q = query.trim().toLowerCase();
  if (!q) return [];
  const pages: PageHit[] = [];
  const sections: SectionHit[] = [];
  for (const entry of index) {
    const t = entry.title.toLowerCase();
    if (t.includes(q)) pages.push({ kind: 'page', entry, score: t === q ? 3 : t.startsWith(q) ? 2 : 1 });
    for (const section of entry.sections) {
      const h = section.heading.toLowerCase();
      const at = section.text.toLowerCase().indexOf(q);
      const score = h.includes(q) ? (h.startsWith(q) ? 3 : 2) : at >= 0 ? 1 : 0;
      if (score > 0) sections.push({ kind: 'section', entry, section, score, snippet: snippet(section.text, at, q.length) });
    }
  }
  return [...pages.sort(byScore).slice(0, 6), ...sections.sort(byScore).slice(0, 6)];
}

export interface FullResult {
  entry: SearchEntry;
  parts: { section: SearchSection; snippet: string }[];
}

/** Every page whose title or any part holds the query: title matches first, then by matching parts. */
export function fullResults(index: SearchEntry[], query: string): FullResult[] {
  const q = query.trim().toLowerCase();
  if (!q) return [];
  const found = index
    .map((entry) => {
      const inTitle = entry.title.toLowerCase().includes(q);
      const sections = entry.sections.filter((s) => s.heading.toLowerCase().includes(q) || s.text.toLowerCase().includes(q));
      const count = sections.length + (entry.intro.toLowerCase().includes(q) ? 1 : 0);
      return { entry, inTitle, count, sections };
    })
    .filter((r) => r.inTitle || r.count > 0);
  found.sort((a, b) => Number(b.inTitle) - Number(a.inTitle) || b.count - a.count);
  return found.map((r) => ({
    entry: r.entry,
    parts: r.sections.slice(0, 3).map((section) => ({ section, snippet: snippet(section.text, section.text.toLowerCase().indexOf(q), q.length) })),
  }));
}

export function resultsCount(n: number, query: string): string {
  return (n === 0 ? 'No page' : n === 1 ? 'One page' : n + ' pages') + ' containing “' + query.trim() + '”.';
}

/** A text cut into pieces, every occurrence of the query (any case) marked. */
export function markPieces(text: string, query: string): { text: string; mark: boolean }[] {
  const q = query.trim().toLowerCase();
  if (!q) return [{ text, mark: false }];
  const out: { text: string; mark: boolean }[] = [];
  const lower = text.toLowerCase();
  let i = 0;
  for (let at = lower.indexOf(q); at >= 0; at = lower.indexOf(q, at + q.length)) {
    if (at > i) out.push({ text: text.slice(i, at), mark: false });
    out.push({ text: text.slice(at, at + q.length), mark: true });
    i = at + q.length;
  }
  if (i < text.length) out.push({ text: text.slice(i), mark: false });
  return out;
}
