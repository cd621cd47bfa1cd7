import { expect, test } from 'vitest';
import { browserHost, parseProperties } from '../../src/host/browserHost';

const host = () =>
  browserHost({ version: '2.0.34', webClientUrl: 'https://play.example/', discordInvite: 'd', downloadUrl: 'u' }, {
    search: '',
    href: 'http://127.0.0.1/',
  } as Location);

test('launcher-only operations fail with the launcher text', async () => {
  const h = host();
  await expect(h.updateClient()).rejects.toThrow('Installing the client needs the Tarn-Wick launcher app.');
  await expect(h.play({ displayName: 'x', passwordLogin: false })).rejects.toThrow('Playing the desktop client needs the Tarn-Wick launcher app.');
  await expect(h.installLauncherUpdate()).rejects.toThrow('Updating needs the Tarn-Wick launcher app.');
  expect(h.window).toBeNull();
  expect((await h.info()).apiBase).toBe('/api');
});

test('settings live in local storage and a broken copy reads as empty', async () => {
  const h = host();
  await h.saveSettings({ graphics: 'classic', memoryMb: 1024, channel: 'beta', closeOnPlay: true, look: '634' });
  expect(await h.settings()).toMatchObject({ graphics: 'classic', channel: 'beta' });
  localStorage.setItem('tarnwick.settings', '{broken');
  expect(await h.settings()).toEqual({});
});

test('the client feed is read as properties', () => {
  const text = '# comment\n! also\n\nversion = 1.4.2\nname:Tarn Wick\nurl=http://x/a=b\nflag\n';
  expect(parseProperties(text)).toEqual({ version: '1.4.2', name: 'Tarn Wick', url: 'http://x/a=b', flag: '' });
});
