/// <reference types="vitest/config" />
import { svelte } from '@sveltejs/vite-plugin-svelte';
import { defineConfig, type Plugin } from 'vite';

// The page starts from one small inline script (its hash goes into the security policy at
// build time): it takes the element around it as the interface's root, imports the entry module
// (which the head preloads) and calls the start function the entry registers. (An application
// build drops the entry's exports, hence the registration.)
function startScript(): Plugin {
  return {
    name: 'solvane-start-script',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(html) {
        const tag = /<script type="module" crossorigin src="([^"]+)"><\/script>\s*/;
        const m = html.match(tag);
        if (!m) throw new Error('entry script not found in index.html');
        const entry = m[1];
        const start =
          '<script>\n' +
          '{\n' +
          '  const root = document.currentScript.parentElement;\n' +
          `  import(${JSON.stringify(entry)}).then(() => window.__solvaneStart(root));\n` +
          '}\n' +
          '</script>';
        return html
          .replace(tag, `<link rel="modulepreload" crossorigin href="${entry}">\n    `)
          .replace('<!--solvane-start-->', start);
      },
    },
  };
}

export default defineConfig({
  plugins: [svelte(), startScript()],
  build: {
    target: 'es2022',
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    reportCompressedSize: false,
    // Besides the page, the compositor is an entry of its own under a fixed name, so that it
    // can be loaded by name from the app origin (the studio itself imports it directly).
    rolldownOptions: {
      input: { index: 'index.html', renderer: 'src/renderer/index.ts' },
      preserveEntrySignatures: 'exports-only',
      output: {
        entryFileNames: (chunk) => (chunk.name === 'renderer' ? 'assets/renderer.js' : 'assets/[name]-[hash].js'),
      },
    },
  },
  test: {
    include: ['src/**/*.test.ts'],
  },
});
