// Lint rules for the interface: ESLint's, typescript-eslint's and eslint-plugin-svelte's
// recommended sets. `npm run lint` runs it after the Prettier check.
import js from '@eslint/js';
import { defineConfig } from 'eslint/config';
import svelte from 'eslint-plugin-svelte';
import globals from 'globals';
import ts from 'typescript-eslint';
import svelteConfig from './svelte.config.js';

export default defineConfig(
  { ignores: ['dist/'] },
  js.configs.recommended,
  ts.configs.recommended,
  svelte.configs.recommended,
  { languageOptions: { globals: globals.browser } },
  {
    files: ['**/*.svelte', '**/*.svelte.ts'],
    languageOptions: { parserOptions: { parser: ts.parser, extraFileExtensions: ['.svelte'], svelteConfig } },
  },
  {
    rules: {
      // A leading underscore marks a parameter a signature needs but the body does not use.
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_' }],
      // A string in braces keeps a space that Svelte would trim from bare text at the edge of an
      // element or a block (' · auto' after a label, ' · ' between two {#if} parts).
      'svelte/no-useless-mustaches': 'off',
    },
  },
  {
    // The store keeps its sets in $state.raw and replaces them whole, never changing one in
    // place, so a SvelteSet would add tracking that nothing reads.
    files: ['src/lib/**/*.svelte.ts'],
    rules: { 'svelte/prefer-svelte-reactivity': 'off' },
  },
  // The configuration files run in Node.
  { files: ['*.config.{js,ts}'], languageOptions: { globals: globals.node } },
);
