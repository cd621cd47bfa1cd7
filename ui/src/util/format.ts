// Small text helpers shared by every screen.

const grouping = new Intl.NumberFormat('en-GB', { maximumFractionDigits: 20 });

export function formatNumber(n: number): string {
  return grouping.format(n);
}

export function shortCoins(n: number): string {
  if (n >= 10_000_000) return Math.floor(n / 1_000_000) + 'M';
  if (n >= 100_000) return Math.floor(n / 1_000) + 'K';
  return formatNumber(n);
}

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

function toDate(t: unknown): Date | null {
  if (t === null || t === undefined || t === '') return null;
  const d = t instanceof Date ? t : new Date(t as string | number);
  return Number.isNaN(d.getTime()) ? null : d;
}

export function shortDate(t: unknown): string {
  const d = toDate(t);
  return d ? d.getDate() + ' ' + MONTHS[d.getMonth()] : '';
}

export function plainName(text: string | null | undefined): string {
  return (text ?? '')
    .replace(/<col=[^>]*>[\s\S]*?<\/col>/gi, '')
    .replace(/<[^>]*>/g, '')
    .replace(/\u00a0/g, ' ')
    .trim();
}

const two = (n: number) => String(n).padStart(2, '0');

/** Time left until `t` as [Nd ]HH:MM:SS; empty when past or missing. */
export function countdownText(t: unknown, now: number = Date.now()): string {
  const d = toDate(t);
  if (!d) return '';
  let left = Math.floor((d.getTime() - now) / 1000);
  if (left <= 0) return '';
  const days = Math.floor(left / 86400);
  left -= days * 86400;
  const hms = two(Math.floor(left / 3600)) + ':' + two(Math.floor((left % 3600) / 60)) + ':' + two(left % 60);
  return days > 0 ? days + 'd ' + hms : hms;
}

export function leftText(t: unknown, now: number = Date.now()): string {
  const d = toDate(t);
  if (!d) return '';
  const ms = d.getTime() - now;
  if (ms <= 0) return '';
  const hour = 3_600_000;
  if (ms < 24 * hour) {
    const h = Math.ceil(ms / hour);
    return h === 1 ? 'last hour' : h + ' hours left';
  }
  return Math.ceil(ms / (24 * hour)) + ' days left';
}

export function errorText(e: unknown): string {
  if (typeof e === 'string') return e;
  if (e instanceof Error) return e.message;
  if (e && typeof e === 'object' && typeof (e as { message?: unknown }).message === 'string')
    return (e as { message: string }).message;
  return String(e);
}

export function upperFirst(s: string): string {
  return s ? s.charAt(0).toUpperCase() + s.slice(1) : s;
}

/** Bytes as megabytes with one decimal, e.g. "12.5 MB". */
export function megabytes(bytes: number): string {
  return (bytes / 1_000_000).toFixed(1) + ' MB';
}
