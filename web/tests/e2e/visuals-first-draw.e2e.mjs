import { test } from 'node:test';
import assert from 'node:assert/strict';
import { frames, openStage, stageSuite } from './visuals-harness.mjs';

const { server, browser } = stageSuite();

// Counts the WebGL calls that build a program or ask about one, split by whether a frame was
// running: asked inside a frame they wait there for the graphics side, seconds in software GL.
function watchProgramCalls() {
  const names = ['compileShader', 'linkProgram', 'getProgramParameter', 'getProgramInfoLog', 'getShaderInfoLog', 'getUniformLocation', 'getAttribLocation'];
  window.__programCalls = { inFrame: [], outside: 0 };
  let inFrame = false;
  for (const name of names) {
    const call = WebGL2RenderingContext.prototype[name];
    WebGL2RenderingContext.prototype[name] = function (...args) {
      if (inFrame) window.__programCalls.inFrame.push(name);
      else window.__programCalls.outside++;
      return call.apply(this, args);
    };
  }
  const advance = window.__frames;
  window.__frames = (n) => {
    inFrame = true;
    try {
      return advance(n);
    } finally {
      inFrame = false;
    }
  };
}

test('every program the model cloud and each theme draw with is built and asked about before the frame that shows it', { timeout: 600_000 }, async () => {
  const { page, errors } = await openStage(browser.context, server.url, { query: '?currentTheme=sphere&shaderMode=sphere' });
  await page.evaluate(watchProgramCalls);
  await frames(page, 60);
  const themes = await page.evaluate(() => window.__themes);
  for (const theme of themes) {
    await page.evaluate((id) => window.__selectTheme(id), theme);
    await frames(page, 60);
  }
  const calls = await page.evaluate(() => window.__programCalls);
  // The watch saw the programs being built at all (outside the frames).
  assert.ok(calls.outside > 0, 'no program was built');
  const counted = {};
  for (const name of calls.inFrame) counted[name] = (counted[name] ?? 0) + 1;
  assert.deepEqual(counted, {}, 'program calls inside frames');
  assert.deepEqual(errors, []);
});
