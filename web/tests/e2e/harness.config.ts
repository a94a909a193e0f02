// Builds the browser-test and benchmark pages (never part of the product) into a temp folder.
import { resolve } from 'node:path';
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';

const web = resolve(import.meta.dirname, '../..');

export default defineConfig({
  root: web,
  base: '/__harness/',
  publicDir: false,
  plugins: [react()],
  logLevel: 'warn',
  build: {
    outDir: process.env.HARNESS_OUT_DIR ?? resolve(web, 'test-results/harness'),
    emptyOutDir: true,
    rollupOptions: {
      input: {
        engine: resolve(web, 'tests/e2e/harness/engine.html'),
        bench: resolve(web, 'bench/engine-bench.html'),
        videoPlanes: resolve(web, 'tests/e2e/harness/video-planes.html'),
        videoElementLoop: resolve(web, 'tests/e2e/harness/video-element-loop.html'),
        outputs: resolve(web, 'tests/e2e/harness/outputs.html'),
        shaderProbe: resolve(web, 'tests/e2e/harness/shader-probe.html'),
        visualsStage: resolve(web, 'tests/e2e/visuals-stage.html'),
        controlStage: resolve(web, 'tests/e2e/control-stage.html'),
      },
    },
  },
});
