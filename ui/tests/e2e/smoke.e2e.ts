import { servePage, launchChromium, newTab, shot } from './harness';
import { test } from "vitest";
test("smoke", async () => {
const s = await servePage();
const b = await launchChromium();
const t = await newTab(b);
t.on('console', (m) => console.log('console:', m.text()));
await t.goto(s.url + '/?mock');
await t.waitForSelector('.navbar');
await t.waitForTimeout(500);
await shot(t, 'smoke-home');
await t.goto(s.url + '/?mock&signedout');
await t.waitForSelector('.signin');
await shot(t, 'smoke-signin');
await b.close(); await s.close();
});
