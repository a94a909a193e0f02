import { resolve } from 'node:path';
import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';
import { videoLibraryPlugin } from './tooling/videoLibraryServer';
import { woff2Only } from './tooling/woff2Only';

// The built front end goes to dist/ at the repository root, from where the native build
// embeds every file into the executable.
export default defineConfig({
  root: __dirname,
  base: '/',
  publicDir: resolve(__dirname, 'public'),
  plugins: [woff2Only(), react(), tailwindcss(), videoLibraryPlugin(resolve(__dirname, '../resources/_up_/video-library'))],
  server: { port: 3000, strictPort: true, host: '127.0.0.1' },
  build: {
    outDir: resolve(__dirname, '../dist'),
    emptyOutDir: true,
    chunkSizeWarningLimit: 4096,
    rollupOptions: {
      input: {
        index: resolve(__dirname, 'index.html'),
        hud: resolve(__dirname, 'hud.html'),
      },
    },
  },
  test: {
    // Most tests need no DOM, and making one per file was most of a run's time on two cores:
    // files that render or read the page say so with `// @vitest-environment jsdom`.
    environment: 'node',
    include: ['**/*.test.ts', '**/*.test.tsx'],
    exclude: ['node_modules/**', 'tests/e2e/**'],
    setupFiles: ['testing/refusedSockets.ts'],
    // Several files render the whole application in jsdom; on a small or busy machine that
    // takes seconds (over 30 s for a first import at load 80), and a time-out there says nothing
    // about the code.
    testTimeout: 120_000,
    hookTimeout: 120_000,
  },
});
