// The quantity picker's rules: the listed amounts, the own-amount field and what a choice means.

export const QUANTITY_CHOICES = [1, 5, 10, 25, 50, 100];

export interface QuantityState {
  /** The chosen quantity when it is valid, else null. */
  quantity: number | null;
  /** Whether the own-amount field is open. */
  own: boolean;
  /** The own-amount field's text. */
  text: string;
}

export const ONE: QuantityState = { quantity: 1, own: false, text: '' };

export function choicesUpTo(max: number, choices: number[] = QUANTITY_CHOICES): number[] {
  return choices.filter((c) => c <= max);
}

/** What the own-amount field keeps of a typed text: digits, no leading zeros, one digit more than the maximum has. */
export function ownAmountText(typed: string, max: number): string {
  return typed
    .replace(/\D+/g, '')
    .replace(/^0+/, '')
    .slice(0, String(Math.max(1, Math.floor(max))).length + 1);
}

export function validQuantity(q: number | null, max: number): q is number {
  return q !== null && Number.isInteger(q) && q >= 1 && q <= max;
}

export function pickChoice(c: number): QuantityState {
  return { quantity: c, own: false, text: '' };
}

/** "X": a valid amount that is none of the listed ones stays in the field; else the field starts empty. */
export function openOwn(s: QuantityState, max: number, choices: number[] = QUANTITY_CHOICES): QuantityState {
  if (validQuantity(s.quantity, max) && !choicesUpTo(max, choices).includes(s.quantity)) return { quantity: s.quantity, own: true, text: String(s.quantity) };
  return { quantity: null, own: true, text: '' };
}

export function typeOwn(typed: string, max: number): QuantityState {
  const text = ownAmountText(typed, max);
  const n = text === '' ? null : Number(text);
  return { quantity: validQuantity(n, max) ? n : null, own: true, text };
}

/** The line under the picker: the sum in yellow, or why the amount is not valid in red. */
export function quantityLines(s: QuantityState, max: number, price: number, balance: number | null, fmt: (n: number) => string): { text: string; tone: 'yellow' | 'red' }[] {
  if (validQuantity(s.quantity, max)) {
    const total = s.quantity * price;
    const lines: { text: string; tone: 'yellow' | 'red' }[] = [{ text: s.quantity + ' × ' + fmt(price) + ' = ' + fmt(total) + ' tokens', tone: 'yellow' }];
    if (balance !== null && balance < total) lines.push({ text: 'You have ' + fmt(balance) + ' tokens.', tone: 'red' });
    return lines;
  }
  return [{ text: s.own && s.text !== '' ? 'At most ' + max + ' in one order.' : 'Enter a whole number, 1 to ' + max + '.', tone: 'red' }];
}
