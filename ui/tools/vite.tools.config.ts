// The Node tools built from the page's own modules: one self-contained ES module per tool
// (its npm packages bundled in), written to TARNWICK_TOOLS_OUT (build/ui/tools under CMake).
import { defineConfig } from 'vite';
import { resolve } from 'node:path';

const here = import.meta.dirname;

export default defineConfig({
  publicDir: false,
  logLevel: 'warn',
  ssr: { noExternal: true, target: 'node' },
  build: {
    ssr: true,
    outDir: process.env.TARNWICK_TOOLS_OUT ?? resolve(here, 'dist'),
    emptyOutDir: false,
    target: 'node20',
    minify: false,
    rollupOptions: {
      input: { 'item-icon': resolve(here, 'item-icon.ts') },
      output: { format: 'es', entryFileNames: '[name].mjs' },
    },
  },
});
