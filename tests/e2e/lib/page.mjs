// Driving the real page in the launcher window the way a player does: by the names people and
// screen readers see (button texts and labels, field labels, headings), never by internals.
import { By } from 'selenium-webdriver';
import { until } from './window.mjs';

// An XPath string literal for any text.
function literal(text) {
  if (!text.includes('"')) return `"${text}"`;
  if (!text.includes("'")) return `'${text}'`;
  return `concat(${text
    .split('"')
    .map((part) => `"${part}"`)
    .join(`, '"', `)})`;
}

// A button whose visible text or accessible name is `name`.
export function buttonNamed(name) {
  const n = literal(name);
  return By.xpath(`//button[normalize-space()=${n} or @aria-label=${n}]`);
}

// The input of the field labelled `label`.
export function fieldLabelled(label) {
  return By.xpath(`//label[span[normalize-space()=${literal(label)}]]//input`);
}

// The one visible, enabled element at `locator`, once there is one.
export async function find(session, locator, what = String(locator)) {
  return until(`${what} to be shown and enabled`, async () => {
    for (const el of await session.findElements(locator)) {
      try {
        if ((await el.isDisplayed()) && (await el.isEnabled())) return el;
      } catch {} // re-rendered between the two calls
    }
    return null;
  });
}

export async function click(session, name) {
  await (await find(session, buttonNamed(name), `the button "${name}"`)).click();
}

export async function fill(session, label, value) {
  const input = await find(session, fieldLabelled(label), `the field "${label}"`);
  await input.clear();
  await input.sendKeys(value);
}

// Waits until the page shows `text` somewhere in its visible text.
export async function waitForText(session, text, timeoutMs) {
  await until(
    `the page to show "${text}"`,
    () => session.executeScript('return document.body.innerText.includes(arguments[0])', text),
    timeoutMs,
  );
}

export function heading(session) {
  return session.executeScript('const h = document.querySelector("h1"); return h ? h.textContent.trim() : null');
}

// Signs in through the "Tarn-Wick account" form, from the sign-in screen's first view.
export async function signInWithAccount(session, username, password) {
  await click(session, 'Sign in with Tarn-Wick account');
  await fill(session, 'Username', username);
  await fill(session, 'Password', password);
  await click(session, 'Sign in');
}

// Records the core's events in the page from now on, as the page itself receives them.
export async function recordEvents(session, names) {
  await session.executeAsyncScript(
    `const [names, done] = arguments;
     window.__recorded = window.__recorded ?? [];
     Promise.all(names.map((n) => window.__TARNWICK__.listen(n, (e) => window.__recorded.push({ at: Date.now(), ...e }))))
       .then(() => done(true));`,
    names,
  );
}

export function recordedEvents(session) {
  return session.executeScript('return window.__recorded ?? []');
}

// The title of the open dialog, or null.
export function dialogTitle(session) {
  return session.executeScript('return document.getElementById("dialog-title")?.textContent ?? null');
}

// Waits for the dialog titled `title`, presses `button` in it and waits until it has closed.
export async function answerDialog(session, title, button) {
  await until(`the dialog "${title}"`, async () => (await dialogTitle(session)) === title);
  await click(session, button);
  await until(`the dialog "${title}" to close`, async () => (await dialogTitle(session)) !== title);
}
