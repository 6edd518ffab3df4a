import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

// The page build. It is run from the repository root (npm run build:web) and by the C++ build,
// which passes its own --outDir and embeds what lands there; asset URLs stay relative so the
// pages load from the shell's custom scheme and from the headless host alike.
const root = fileURLToPath(new URL('.', import.meta.url));

export default defineConfig({
  root,
  base: './',
  // Caches go beside the repository's packages, never into the source folder.
  cacheDir: fileURLToPath(new URL('../node_modules/.vite/calderix-web', import.meta.url)),
  plugins: [react()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    sourcemap: false,
    chunkSizeWarningLimit: 1500,
  },
  test: {
    root,
    environment: 'happy-dom',
    include: ['src/**/*.test.{ts,tsx}'],
    restoreMocks: true,
    // Files share their worker's environment and module graph: setting both up again for every
    // file took nine tenths of the run. src/testing/setup.ts gives each file an empty page.
    pool: 'threads',
    isolate: false,
    setupFiles: ['src/testing/setup.ts'],
    // A test that takes a third of a second alone took over five on a machine busy with the
    // page flows. One cut off by its limit goes on running in the shared environment and
    // breaks the files after it, so the limit is set for a loaded machine, not a quiet one.
    testTimeout: 30_000,
    hookTimeout: 30_000,
  },
});
