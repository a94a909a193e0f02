// Entry of the HUD window's page.
import { decodeDataUrl, startHudPage } from './hud/hudPage';

startHudPage({
  doc: document,
  host: window.__SIVRA_HOST__ ?? null,
  decode: decodeDataUrl,
  requestFrame: (cb) => requestAnimationFrame(cb),
  setTimer: (cb, ms) => setTimeout(cb, ms),
  warn: (...args) => console.warn(...args),
});
