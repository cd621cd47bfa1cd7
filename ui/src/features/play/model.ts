// What the Play panel shows, worked out from the state record alone: the button, the status line,
// the progress bar and "Update now". Kept apart from the view so every state can be checked.
import type { PageState } from '../../state/store';
import { megabytes } from '../../util/format';

export type Tone = 'yellow' | 'red' | 'orange' | 'green' | 'muted';

export { LOOKS, MEMORY_CHOICES, memoryLabel, type Look } from '../../components/gameChoices';

type Text = (key: string, values?: Record<string, string | number | null | undefined>) => string;

export interface PlayButton {
  label: string;
  disabled: boolean;
}

export function playButton(s: PageState, inLauncher: boolean, text: Text): PlayButton {
  const busy = s.busy !== null;
  let label = text('play.button');
  let disabled = busy || (inLauncher && s.client !== null && !s.client.canPlay);
  if (s.busy === 'update') label = 'Updating';
  else if (s.busy === 'play') label = 'Starting';
  else if (s.server.state === 'down') {
    label = 'Server offline';
    disabled = true;
  } else if (s.server.state === 'restarting') {
    label = 'Updating';
    disabled = true;
  }
  return { label, disabled };
}

export interface StatusLine {
  text: string;
  tone: Tone;
}

/** The line under the Play button (inside the launcher). */
export function statusLine(s: PageState, text: Text): StatusLine | null {
  let line: StatusLine | null = null;
  const c = s.client;
  if (s.progress) line = { text: s.progress.message, tone: 'yellow' };
  else if (s.status) line = { text: s.status, tone: 'yellow' };
  else if (!c) line = { text: 'Checking the client...', tone: 'muted' };
  else if (!c.canPlay && c.message) line = { text: c.message, tone: 'red' };
  else if (c.offline)
    line = { text: 'Offline - playing installed version' + (c.installed ? ' v' + c.installed : ''), tone: 'orange' };
  else if (c.upToDate) line = { text: text('play.up_to_date', { version: c.installed }), tone: 'green' };
  else if (c.installed) line = { text: text('play.update', { version: c.remote }), tone: 'yellow' };
  else line = { text: text('play.install', { version: c.remote }), tone: 'yellow' };
  if (!s.busy) {
    const { state, rebootSeconds } = s.server;
    if (state === 'restarting')
      line = { text: rebootSeconds > 0 ? 'Restarting for an update in ' + rebootSeconds + 's' : 'Restarting for an update...', tone: 'orange' };
    else if (state === 'down') line = { text: text('play.server_down'), tone: 'orange' };
  }
  return line;
}

export interface BarModel {
  done: number;
  total: number;
  label?: string;
}

/** The progress bar while a progress event is held; none for the sign-in and start phases. */
export function progressBar(s: PageState): BarModel | null {
  const p = s.progress;
  if (!p || p.phase === 'token' || p.phase === 'launch') return null;
  return { done: p.done, total: p.total, label: p.total > 0 ? megabytes(p.done) + ' / ' + megabytes(p.total) : undefined };
}

/** "Update now": inside the launcher, idle, the client known, behind, online and installed. */
export function showUpdateNow(s: PageState, inLauncher: boolean): boolean {
  const c = s.client;
  return inLauncher && !s.busy && c !== null && !c.upToDate && !c.offline && c.installed !== null;
}
