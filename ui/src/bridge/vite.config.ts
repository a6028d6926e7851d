// Builds the bridge into one script, bridge.js, that the shell embeds and puts into each page
// (run from ui/):  vite build --config src/bridge/vite.config.ts --outDir <dir>
import { defineConfig, type Plugin } from 'vite';

const PLACEHOLDER = '__TOKEN__';

// The shell writes the token over the placeholder's first occurrence: there must be exactly one.
function onePlaceholder(): Plugin {
  return {
    name: 'solvane-bridge-placeholder',
    generateBundle(_options, bundle) {
      for (const chunk of Object.values(bundle)) {
        if (chunk.type !== 'chunk') continue;
        const count = chunk.code.split(PLACEHOLDER).length - 1;
        if (count !== 1) this.error(`${chunk.fileName} holds ${PLACEHOLDER} ${count} times, not once`);
      }
    },
  };
}

export default defineConfig({
  publicDir: false,
  plugins: [onePlaceholder()],
  build: {
    target: 'es2022',
    minify: false,
    reportCompressedSize: false,
    emptyOutDir: true,
    lib: {
      entry: 'src/bridge/index.ts',
      formats: ['iife'],
      name: 'solvaneBridge',
      fileName: () => 'bridge.js',
    },
  },
});
