// Test page: runs the video plane probe on load. The results are left in
// `window.__probeResults`, and posted to `?report=<url>` when the page is given one (the
// application's web view has no test driver to read them).
import { runVideoPlaneProbe, type ProbeResult } from './video-planes-probe';

declare global {
  interface Window {
    __probeResults?: ProbeResult[] | { error: string };
  }
}

void (async () => {
  let results: Window['__probeResults'];
  try {
    results = await runVideoPlaneProbe();
  } catch (e) {
    results = { error: String(e) };
  }
  window.__probeResults = results;
  const report = new URLSearchParams(location.search).get('report');
  if (report) await fetch(report, { method: 'POST', body: JSON.stringify(results, (_k, v) => (v === Infinity ? 'Infinity' : v)) });
})();
