// The models package as one classic script (build/ui/tools/models.iife.js), for injecting into a
// page that does not bundle it, such as the launcher window under test.
import { defineConfig } from 'vite';
import { resolve } from 'node:path';

const here = import.meta.dirname;

export default defineConfig({
  publicDir: false,
  logLevel: 'warn',
  build: {
    outDir: process.env.TARNWICK_TOOLS_OUT ?? resolve(here, 'dist'),
    emptyOutDir: false,
    minify: false,
    target: 'es2022',
    lib: { entry: resolve(here, 'models-entry.ts'), formats: ['iife'], name: 'models', fileName: () => 'models.iife.js' },
  },
});
