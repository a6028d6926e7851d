// The interface's entry: the page's start script calls start() with its root element.
import '@fontsource/anton/400.css';
import '@fontsource/space-grotesk/400.css';
import '@fontsource/space-grotesk/500.css';
import '@fontsource/space-grotesk/700.css';
import '@fontsource/space-mono/400.css';
import '@fontsource/space-mono/700.css';
import './global.css';
import { mount } from 'svelte';
import App from './App.svelte';

export function start(target: HTMLElement) {
  return mount(App, { target });
}

(window as unknown as { __solvaneStart: typeof start }).__solvaneStart = start;
