import { test } from 'node:test';
import assert from 'node:assert/strict';
import { frames, openStage, stageSuite } from './visuals-harness.mjs';

const { server, browser } = stageSuite();

// Counts the WebGL calls that build a program or ask about one, split by whether a frame was
// running: asked inside a frame they wait there for the graphics side, seconds in software GL.
function watchProgramCalls() {
  const names = ['compileShader', 'linkProgram', 'getProgramParameter', 'getProgramInfoLog', 'getShaderInfoLog', 'getUniformLocation', 'getAttribLocation'];
  window.__programCalls = { inFrame: [], outside: 0, uniformsAsked: [] };
  let inFrame = false;
  for (const name of names) {
    const call = WebGL2RenderingContext.prototype[name];
    WebGL2RenderingContext.prototype[name] = function (...args) {
      if (inFrame) window.__programCalls.inFrame.push(name);
      else window.__programCalls.outside++;
      if (name === 'getUniformLocation') window.__programCalls.uniformsAsked.push(args[1]);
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
    const asked = await page.evaluate(() => window.__programCalls.uniformsAsked.length);
    await page.evaluate((id) => window.__selectTheme(id), theme);
    await frames(page, 60);
    if (theme === 'all-camera') {
      // The ring shows once the fake camera gives pictures, which can take longer than the
      // frames above: step on until its material (transparent, double-sided, a texture map) has
      // been built, and then draw it.
      for (let n = 0; n < 100; n++) {
        const built = await page.evaluate((from) => window.__programCalls.uniformsAsked.slice(from).includes('mapTransform'), asked);
        if (built) break;
        await frames(page, 6);
      }
      await frames(page, 60);
    }
  }
  const calls = await page.evaluate(() => window.__programCalls);
  // The watch saw the programs being built at all (outside the frames).
  assert.ok(calls.outside > 0, 'no program was built');
  const counted = {};
  for (const name of calls.inFrame) counted[name] = (counted[name] ?? 0) + 1;
  assert.deepEqual(counted, {}, 'program calls inside frames');
  assert.deepEqual(errors, []);
});
