// A token pack bought in the real launcher window against a real development server: pressing
// "Checkout" hands the checkout address to the system opener (a stand-in that records it), and
// when that address is paid, the banner follows the purchase to its delivery.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { test } from 'node:test';
import { answerDialog, click, waitForText } from '../lib/page.mjs';
import { saveWindowShot } from '../lib/shots.mjs';
import { launcherSuite, signInFirstTime } from '../lib/suite.mjs';
import { until } from '../lib/window.mjs';

const USER = 'Tokener';
const PASSWORD = 'correct horse 43';

let server;
let rig;
let session;

const bannerText = () => session.executeScript('return document.querySelector(".tokens-banner .tokens-banner-text")?.textContent ?? null');

launcherSuite({ user: USER, password: PASSWORD }, (s) => ({ server, rig, session } = s));

test('Checkout hands the address to the system opener, and the banner follows the payment', async () => {
  await signInFirstTime(session, USER, PASSWORD);
  await session.executeScript('location.hash = "#/store/tokens"');
  await waitForText(session, 'Your order');
  await click(session, 'Checkout');
  await answerDialog(session, 'Checkout', 'Continue');

  const address = await until('the opener to get the checkout address', () => {
    const lines = fs.existsSync(rig.opened) ? fs.readFileSync(rig.opened, 'utf8').trim().split('\n') : [];
    return lines.find((l) => l.includes('/checkout/cs_dev_')) ?? null;
  });
  assert.match(address, new RegExp('^' + server.base.replace(/[.]/g, '\\.') + '/checkout/cs_dev_[A-Za-z0-9_-]+$'));
  assert.equal(await bannerText(), 'Waiting for your payment for 2,900 tokens... (finish it in your browser)');

  // The stand-in's browser pays on the checkout page.
  const paid = await fetch(address + '/pay', { method: 'POST', redirect: 'manual' });
  assert.equal(paid.status, 303);
  await until('the banner to say the payment arrived', async () => (await bannerText()) === 'Payment received! 2,900 tokens is on its way.', 15000);
  await until('the delivery', async () => (await bannerText()) === '✓ 2,900 tokens delivered. Thank you for your support!', 20000);
  await waitForText(session, '5,400 tokens');
  await saveWindowShot(rig, session, 'launcher-tokens.png');
});
