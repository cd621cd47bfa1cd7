// How long ago something happened, in whole units: "just now", "12m ago", "3h ago", "2d ago".
// The Trading Post screen rounds down; the home screen's activity list rounds to the nearest.

export type Rounding = 'down' | 'nearest';

export function ageText(at: number, now: number, rounding: Rounding = 'down'): string {
  const round = rounding === 'down' ? Math.floor : Math.round;
  const minutes = Math.max(0, now - at) / 60_000;
  if (minutes < 1) return 'just now';
  if (minutes < 60) return round(minutes) + 'm ago';
  const hours = minutes / 60;
  if (hours < 24) return round(hours) + 'h ago';
  return round(hours / 24) + 'd ago';
}
