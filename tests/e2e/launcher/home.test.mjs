// The signed-in home screen in the real launcher window against a real development server: the
// character card draws the character's 3D model where the window has WebGL, and keeps its 2D
// picture where it has none. The screenshot (launcher-home-content.png) is there to be looked at.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { saveWindowShot } from '../lib/shots.mjs';
import { launcherSuite, signInFirstTime } from '../lib/suite.mjs';
import { until } from '../lib/window.mjs';

const USER = 'Homebody';
const PASSWORD = 'correct horse 42';

let server;
let rig;
let session;

launcherSuite({ user: USER, password: PASSWORD }, (s) => ({ server, rig, session } = s));

test("the home screen draws the character's model, or keeps the 2D picture without WebGL", async () => {
  await signInFirstTime(session, USER, PASSWORD);
  const webgl = await session.executeScript("return !!document.createElement('canvas').getContext('webgl')");
  // The model is asked once the characters are known; the slot says what it shows.
  const shown = await until('the character card', async () => {
    const slot = await session.executeScript(
      `const s = document.querySelector('.home-char-slot');
       const img = s?.querySelector('.home-char-base');
       return s ? { model: s.dataset.model, picture: !!img && img.complete && img.naturalWidth > 0 } : null;`,
    );
    return slot && (slot.model === 'shown' || (!webgl && slot.picture)) ? slot : null;
  });
  assert.equal(shown.model, webgl ? 'shown' : 'picture');
  // Let the model turn a little and the activity and banner arrive before the picture is taken.
  await until('the Trading Post activity', () => session.executeScript("return document.querySelectorAll('.tp-activity li').length > 0"));
  await new Promise((r) => setTimeout(r, 800));
  await saveWindowShot(rig, session, 'launcher-home-content.png');
});
