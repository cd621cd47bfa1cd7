// The hiscores, the vote card and the friends chat in browser mode against the real development
// server: its boards ranked by board, filters and page, a vote card set through its switches, and
// chat channels with lines from the game, refusals and a busy game server.
import { afterEach, describe, expect, test, vi } from 'vitest';
import type { Page as Tab } from 'playwright-core';
import { chromiumSuite, shot, startDevserver } from './harness';
import { button, openPage, register, stored, type Account } from './devserverKit';

vi.setConfig({ testTimeout: 90_000 });

const suite = chromiumSuite(() => startDevserver());

afterEach(async () => {
  for (const name of ['missing', 'faults'] as const) await suite.server.flip(name);
});

async function signedInAt(path: string, account: Account) {
  const opened = await openPage(suite.browser, suite.server, path, { signedIn: account, asked: [account.id] });
  await opened.tab.locator('.navbar').waitFor();
  return opened;
}

const cells = (tab: Tab, table: string, column: number) => tab.getByRole('table', { name: table }).locator(`tbody tr td:nth-child(${column})`).allTextContents();

describe('hiscores', () => {
  test('the Players / Groups toggle shows for Group Ironman on the overall board, not on a boss board', async () => {
    const { tab } = await signedInAt('/#/hiscores', await register(suite.server, 'Board'));
    const toggle = tab.getByRole('group', { name: 'Players or groups' });
    await tab.getByRole('table', { name: 'Players' }).waitFor();
    expect(await tab.locator('.hs-podium .hs-place').count()).toBe(3);
    // The podium's characters are the server's models in 3D, each named for its place.
    await expect.poll(() => tab.locator('.hs-podium canvas.hs-model:visible').count(), { timeout: 15_000 }).toBe(3);
    expect(await tab.getByRole('img', { name: /, rank 1, in 3D$/ }).count()).toBe(1);
    await shot(tab, 'devserver-hiscores-overall');
    await tab.getByLabel('Game mode').selectOption({ label: 'Group ironman' });
    await toggle.waitFor();
    await toggle.getByRole('button', { name: 'Groups' }).click();
    await tab.getByRole('table', { name: 'Groups' }).waitFor();
    expect((await cells(tab, 'Groups', 2)).sort()).toEqual(['Frostbite', 'Iron Pact']);
    await shot(tab, 'devserver-hiscores-groups');
    await tab.getByRole('button', { name: 'Giant mole', exact: true }).click();
    await tab.getByRole('heading', { name: 'Giant mole' }).waitFor();
    expect(await tab.getByLabel('Game mode').inputValue()).toBe('4');
    expect(await toggle.count()).toBe(0);
  });

  test('a group link in the group-mode players list filters the board and hides the podium', async () => {
    const { tab, seen } = await signedInAt('/#/hiscores', await register(suite.server, 'Group'));
    await tab.getByRole('table', { name: 'Players' }).waitFor();
    await tab.getByLabel('Game mode').selectOption({ label: 'Group ironman' });
    await tab.locator('.hs-podium').waitFor();
    await tab.getByRole('table', { name: 'Players' }).getByRole('button', { name: 'Frostbite' }).first().click();
    await tab.getByText('Members of').waitFor();
    await expect.poll(() => cells(tab, 'Players', 3)).toHaveLength(3);
    for (const mode of await cells(tab, 'Players', 3)) expect(mode).toContain('Frostbite #');
    expect(await tab.locator('.hs-podium').count()).toBe(0);
    expect(seen.map((s) => s.path)).toContain('/api/launcher/hiscores/board?board=overall&page=0&game_mode=4&group=Frostbite');
    await shot(tab, 'devserver-hiscores-group-filter');
    await button(tab, 'Show everyone').click();
    await tab.locator('.hs-podium').waitFor();
  });

  test('26 ranked players at 25 a page make two pages; an empty player search does nothing', async () => {
    const { tab, seen } = await signedInAt('/#/hiscores', await register(suite.server, 'Pages'));
    await tab.getByRole('table', { name: 'Players' }).waitFor();
    await tab.getByLabel('Game mode').selectOption({ label: 'Ironman' });
    await tab.getByText('Page 1 of 2').waitFor();
    expect(await button(tab, 'Previous').isDisabled()).toBe(true);
    await button(tab, 'Next').click();
    await tab.getByText('Page 2 of 2').waitFor();
    await expect.poll(() => cells(tab, 'Players', 1)).toEqual(['26']);
    expect(await button(tab, 'Next').isDisabled()).toBe(true);

    const search = tab.getByPlaceholder('name');
    await search.fill('   ');
    await search.press('Enter');
    await tab.waitForTimeout(300);
    expect(seen.filter((s) => s.path.startsWith('/api/launcher/hiscores/player'))).toEqual([]);
    expect(await tab.getByText('Page 2 of 2').count()).toBe(1);

    await search.fill('Zezima');
    await search.press('Enter');
    await button(tab, 'Activity log').waitFor();
    await shot(tab, 'devserver-hiscores-player');
    await button(tab, 'Activity log').click();
    await tab.getByRole('table', { name: 'Activity log' }).waitFor();
    expect(await cells(tab, 'Activity log', 2)).toHaveLength(3);
    // Only the line with an item has an icon: the page's own, drawn from the item's model.
    await tab.locator('.hs-icon img').waitFor();
    expect(await tab.locator('.hs-icon').count()).toBe(1);
    expect(await tab.locator('.hs-icon img').evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth > 0)).toBe(true);
    await shot(tab, 'devserver-hiscores-activity');
  });
});

describe('vote', () => {
  test('a claimable card with no waiting list shows one claim waiting', async () => {
    const account = await register(suite.server, 'Voter');
    const set = await suite.server.call('POST', '/__test/vote/card', {
      account_id: Number(account.id),
      card: { claimable: true, waiting: 0, waiting_days: [], waiting_bonus: 0 },
    });
    expect(set.status).toBe(200);
    const { tab } = await signedInAt('/#/vote', account);
    await tab.getByRole('heading', { name: 'Your vote card' }).waitFor();
    expect(await tab.locator('.vote-claims').textContent()).toBe('1 claim waiting');
    await tab.getByText('Type ::vote in game to claim it.', { exact: true }).waitFor();
    expect(await tab.locator('.vote-chips .chip').allTextContents()).toEqual(['Day 4 of 7', '42 vote points', '1 claim waiting']);
    expect(await tab.locator('.vote-day').count()).toBe(7);
    await shot(tab, 'devserver-vote');
  });
});

describe('friends chat', () => {
  const logLines = (tab: Tab) => tab.getByRole('log').locator('.fc-line').allTextContents();

  test('lines from the game and the launcher, a busy server, and a channel nobody has', async () => {
    const account = await register(suite.server, 'Chat');
    await suite.server.call('POST', '/__test/chat/say', { channel: 'Zezima', sender: 'Mod Ash', text: '<b>not markup</b>', crown: 2 });
    const { tab, seen } = await signedInAt('/#/friends', account);
    await tab.getByText('Talking in: Tarn Wick').waitFor();
    await expect.poll(() => logLines(tab)).toHaveLength(3);

    const channel = tab.getByLabel('Channel:');
    await channel.fill('zezima');
    await button(tab, 'Join').click();
    await tab.getByText('Talking in: Zezima').waitFor();
    await expect.poll(() => logLines(tab)).toEqual([expect.stringMatching(/\[Zezima\] Mod Ash: <b>not markup<\/b>$/)]);
    expect(await tab.getByRole('log').locator('b').count()).toBe(0);
    await tab.getByLabel(account.username + ':').fill('  hello from the launcher  ');
    await button(tab, 'Send').click();
    await expect.poll(() => logLines(tab)).toHaveLength(2);
    await suite.server.call('POST', '/__test/chat/say', { channel: 'Zezima', sender: 'Woox', text: 'hi there' });
    await expect.poll(() => logLines(tab), { timeout: 6_000 }).toHaveLength(3);
    expect((await logLines(tab))[1]).toContain(account.username + ': hello from the launcher');
    await shot(tab, 'devserver-friends');

    await suite.server.flip('faults', { path: '/auth/v2/fc/messages', kind: 'status', status: 503, times: 1 });
    await tab.getByText('Reconnecting... The server is busy. Try again shortly.').waitFor({ timeout: 6_000 });
    await shot(tab, 'devserver-friends-reconnecting');
    await tab.getByText('Reconnecting...').waitFor({ state: 'detached', timeout: 6_000 });

    await channel.fill('Nobody Here');
    await button(tab, 'Join').click();
    await button(tab, 'Choose another channel').waitFor();
    await tab.getByText('Nobody called Nobody Here has a channel.').waitFor();
    const asked = () => seen.filter((s) => s.path.includes('channel=Nobody%20Here')).length;
    const before = asked();
    await tab.waitForTimeout(2_500);
    expect(asked()).toBe(before);
    expect(seen.some((s) => s.method === 'POST' && s.path === '/api/auth/v2/fc/leave' && s.body.channel === 'zezima')).toBe(true);
    await button(tab, 'Choose another channel').click();
    await tab.getByText("Type the name of a channel's owner and press Join. Everyone's channel is Tarn Wick's.").waitFor();
  });

  test('a character that never played can be picked but not join; each character keeps its channel', async () => {
    const account = await register(suite.server, 'Two');
    const first = Number(account.id);
    const second = first + 100000;
    const { tab } = await signedInAt('/#/friends', account);
    await tab.getByText('Talking in: Tarn Wick').waitFor();
    const talkAs = tab.getByLabel('Talk as');
    expect(await talkAs.locator('option').allTextContents()).toEqual([account.username, account.username + ' 2 (never played)']);
    await talkAs.selectOption(String(second));
    await tab.getByText('Log in with ' + account.username + ' 2 in game once first, then you can chat as them here.').waitFor();
    expect(await button(tab, 'Join').isDisabled()).toBe(true);
    await shot(tab, 'devserver-friends-never-played');

    await suite.server.call('POST', '/__test/chat/played', { account_id: second });
    await tab.reload();
    await tab.getByText('Talking in: Tarn Wick').waitFor();
    expect(await talkAs.inputValue()).toBe(String(second));
    const channel = tab.getByLabel('Channel:');
    await channel.fill('Woox');
    await button(tab, 'Join').click();
    await tab.getByText('Talking in: Woox').waitFor();
    await talkAs.selectOption(String(first));
    await tab.getByText('Talking in: Tarn Wick').waitFor();
    await channel.fill('Zezima');
    await button(tab, 'Join').click();
    await tab.getByText('Talking in: Zezima').waitFor();
    await talkAs.selectOption(String(second));
    await tab.getByText('Talking in: Woox').waitFor();
    expect(await channel.inputValue()).toBe('Woox');
    expect(await stored(tab, 'fc.channel.' + first)).toBe('Zezima');
    expect(await stored(tab, 'fc.channel.' + second)).toBe('Woox');
    expect(await stored(tab, 'fc.account')).toBe(String(second));
    await tab.reload();
    await tab.getByText('Talking in: Woox').waitFor();
  });
});
