// The accessibility audit: axe over every screen of mock mode (and the dialogs and views that
// open over them), with no serious or critical finding allowed; then the names that pictures,
// canvases and the reveal stage carry for assistive technology.
import { createRequire } from 'node:module';
import { describe, expect, test } from 'vitest';
import type { Page as Tab } from 'playwright-core';
import { chromiumSuite, openTab, servePage, shot } from './harness';
import { launchWebGlChromium } from './modelKit';

// With WebGL, so that the 3D models are drawn and audited as the launcher shows them.
const suite = chromiumSuite(servePage, launchWebGlChromium);
const axePath = createRequire(import.meta.url).resolve('axe-core/axe.min.js');

/** Opens the page at `address` (after the server's base), creator-code prompt already seen. */
async function open(address: string): Promise<Tab> {
  const tab = await openTab(suite.browser, suite.server.url + '/' + address);
  await tab.evaluate(() => document.fonts.ready.then(() => undefined));
  return tab;
}

interface Finding {
  id: string;
  impact: string | null;
  help: string;
  targets: string[];
}

/** axe's findings on the tab as it stands, the serious and critical ones only. */
async function audit(tab: Tab): Promise<Finding[]> {
  if (!(await tab.evaluate(() => 'axe' in window))) await tab.addScriptTag({ path: axePath });
  const found: Finding[] = await tab.evaluate(async () => {
    const result = await (window as any).axe.run(document, { resultTypes: ['violations'] });
    return result.violations.map((v: any) => ({
      id: v.id,
      impact: v.impact,
      help: v.help,
      targets: v.nodes.map((n: any) => n.target.join(' ') + (n.failureSummary ? ' — ' + n.failureSummary.split('\n').slice(1).join(' ').trim() : '')),
    }));
  });
  return found.filter((f) => f.impact === 'serious' || f.impact === 'critical');
}

const report = (found: Finding[]) => found.map((f) => `${f.id} (${f.impact}): ${f.help}\n    ` + f.targets.join('\n    ')).join('\n');

const button = (tab: Tab, name: string) => tab.getByRole('button', { name, exact: true });

interface Screen {
  name: string;
  /** After the base address: the query and the route. */
  address: string;
  /** Waits for the screen's content, and does what brings a view or dialog up. */
  ready: (tab: Tab) => Promise<unknown>;
}

const SCREENS: Screen[] = [
  { name: 'sign-in', address: '?mock&signedout', ready: (t) => button(t, 'Sign in with Tarn-Wick account').waitFor() },
  {
    name: 'sign-in with a game account',
    address: '?mock&signedout',
    ready: async (t) => {
      await button(t, 'Sign in with Tarn-Wick account').click();
      await t.getByLabel('Username', { exact: true }).waitFor();
    },
  },
  {
    name: 'create an account',
    address: '?mock&signedout',
    ready: async (t) => {
      await button(t, 'Sign in with Tarn-Wick account').click();
      await t.getByText('Create an account').click();
      await button(t, 'Create account').waitFor();
    },
  },
  {
    name: 'home',
    address: '?mock#/home',
    ready: async (t) => {
      await t.locator('.featured-row .pack-card').first().waitFor();
      await t.getByRole('region', { name: 'Trading Post activity' }).locator('li').first().waitFor();
    },
  },
  {
    name: 'the visuals chooser',
    address: '?mock#/home',
    ready: async (t) => {
      await t.locator('.play-btn:not([disabled])').click();
      await t.getByRole('dialog', { name: 'Choose your visuals' }).waitFor();
    },
  },
  { name: 'settings', address: '?mock#/settings', ready: (t) => t.getByLabel('Memory').waitFor() },
  { name: 'store', address: '?mock#/store', ready: (t) => t.locator('.store-grid .card').first().waitFor() },
  {
    name: 'a product in detail',
    address: '?mock#/store/item/103',
    ready: (t) => t.locator('.detail .detail-title', { hasText: 'Rune arrows' }).waitFor(),
  },
  {
    name: 'buying a product',
    address: '?mock#/store/item/103',
    ready: async (t) => {
      await t.locator('.detail .buy-btn:not([disabled])').click();
      await t.getByRole('dialog').waitFor();
    },
  },
  {
    name: 'the donator benefits',
    address: '?mock#/store',
    ready: async (t) => {
      await button(t, 'Donator benefits').click();
      await t.getByRole('dialog', { name: 'Donator Benefits' }).waitFor();
    },
  },
  { name: 'token packs', address: '?mock#/store/tokens', ready: (t) => t.locator('.tokens-packs .pack-card').first().waitFor() },
  { name: 'bonds', address: '?mock#/store/bonds', ready: (t) => t.locator('.bond-offer .quantity-row').waitFor() },
  { name: 'My Shop', address: '?mock#/store/my-shop', ready: (t) => t.getByText('No longer in the store').waitFor() },
  {
    name: 'a My Shop bundle',
    address: '?mock#/store/my-shop',
    ready: async (t) => {
      await button(t, "Slayer's kit").click();
      await t.getByRole('dialog', { name: "Slayer's kit" }).waitFor();
    },
  },
  {
    name: 'a My Shop reveal',
    address: '?mock#/store/my-shop',
    ready: async (t) => {
      await button(t, 'Mystery discount 3: reveal').click();
      await t.locator('.reveal-stage[data-phase="bang"]').waitFor();
    },
  },
  { name: 'hiscores', address: '?mock#/hiscores', ready: (t) => t.locator('.hs-table tbody tr').first().waitFor() },
  {
    name: 'a player on the hiscores',
    address: '?mock#/hiscores',
    ready: async (t) => {
      await t.locator('.hs-table tbody').getByRole('button', { name: 'Zezima' }).first().click();
      await t.locator('.hs-player').waitFor();
    },
  },
  { name: 'news', address: '?mock#/news', ready: (t) => t.locator('.news-title').waitFor() },
  { name: 'market', address: '?mock#/market', ready: (t) => t.locator('[data-table="offers"] tbody tr').first().waitFor() },
  { name: 'vote', address: '?mock#/vote', ready: (t) => t.getByRole('heading', { name: 'Vote on every toplist' }).waitFor() },
  { name: 'friends chat', address: '?mock#/friends', ready: (t) => t.locator('.fc-log .fc-line').first().waitFor() },
  { name: 'a content page', address: '?mock#/page/showcase', ready: (t) => t.locator('.cp-row').first().waitFor() },
  { name: 'the wiki', address: '?mock#/page/wiki', ready: (t) => t.locator('.wk-side .wk-box').nth(1).waitFor() },
  { name: 'a wiki article', address: '?mock#/page/wiki-dragons', ready: (t) => t.locator('.wk-infobox').waitFor() },
  {
    name: 'the wiki search',
    address: '?mock#/page/wiki',
    ready: async (t) => {
      await t.getByRole('combobox', { name: 'Search the wiki' }).fill('dragon');
      await t.getByRole('listbox', { name: 'Suggestions' }).getByRole('option').nth(1).waitFor();
    },
  },
  {
    name: 'the wiki search results',
    address: '?mock#/page/wiki',
    ready: async (t) => {
      const box = t.getByRole('combobox', { name: 'Search the wiki' });
      await box.fill('dragon');
      await t.getByRole('listbox', { name: 'Suggestions' }).getByRole('option').nth(1).waitFor();
      await box.press('Enter');
      await t.getByRole('heading', { name: 'Search results' }).waitFor();
    },
  },
];

describe('axe finds nothing serious', () => {
  test.each(SCREENS)('$name', async ({ name, address, ready }) => {
    const tab = await open(address);
    try {
      await ready(tab);
      const found = await audit(tab);
      await shot(tab, 'a11y-' + name.replace(/[^a-z0-9]+/gi, '-').toLowerCase());
      expect(report(found)).toBe('');
    } finally {
      await tab.close();
    }
  });
});

/** Per address, the pictures, canvases and controls that must carry these names. */
const NAMED: { address: string; names: [role: 'img' | 'button' | 'dialog', name: string][] }[] = [
  {
    address: '?mock&signedout&chrome',
    names: [
      ['img', 'A warrior faces a frost dragon in the snow'],
      ['img', 'Tarn Wick Adventure'],
      ['button', 'Minimise'],
      ['button', 'Maximise'],
      ['button', 'Close'],
    ],
  },
  {
    address: '?mock#/home',
    names: [
      ['img', 'Tester, as created, without items'],
      ['img', 'Attack'],
      ['img', 'Hitpoints'],
      ['img', '1,000 token pack'],
      // A Trading Post item's picture, from the page's own icon of the item.
      ['img', 'Frost dragon mask'],
      ['button', '$1 Bonds'],
    ],
  },
  { address: '?mock#/store/tokens', names: [['img', '500 token pack']] },
  { address: '?mock#/store/item/101', names: [['img', 'Frost dragon mask']] },
  { address: '?mock#/hiscores', names: [['img', 'Woox, rank 1'], ['img', 'Zezima, rank 2']] },
  // The item model's canvas, drawn in 3D, named by the block's label.
  { address: '?mock#/page/events', names: [['img', 'Frost dragon mask']] },
  { address: '?mock#/page/wiki-dragons', names: [['img', 'A dragon, in 3D']] },
  { address: '?mock#/store/my-shop', names: [['button', 'Mystery discount 3: reveal'], ['button', "Open Slayer's kit"]] },
];

describe('names for assistive technology', () => {
  test.each(NAMED)('$address', async ({ address, names }) => {
    const tab = await open(address);
    try {
      for (const [role, name] of names) await tab.getByRole(role, { name, exact: true }).first().waitFor({ state: 'attached' });
    } finally {
      await tab.close();
    }
  });

  test('the 3D models are drawn, so their names are the ones heard', async () => {
    const tab = await open('?mock#/page/events');
    await tab.locator('canvas.cp-model-canvas[aria-label="Frost dragon mask"]:visible').waitFor();
    await tab.close();
  });

  test('the reveal stage is named for the offer once it turns over', async () => {
    const tab = await open('?mock#/store/my-shop');
    await button(tab, 'Mystery discount 3: reveal').click();
    await tab.getByRole('dialog', { name: 'Revealing your offer' }).waitFor();
    const stage = tab.locator('.reveal-stage[data-phase="bang"]');
    await stage.waitFor();
    // Heard as it is shown: the tier, the title, and the stamp's percentage.
    const [tier, title, stamp] = await Promise.all(['.big-tier', '.reveal-title', '.stamp'].map((c) => stage.locator(c).textContent()));
    expect(await stage.getAttribute('aria-label')).toBe(`${tier} ${title}, ${stamp!.slice(1)} off`);
    await tab.close();
  });
});
