// The interface's entry: the page's start script calls start() with its root element.
import './styles/global.css';
import { mount } from 'svelte';
import App from './App.svelte';

export function start(target: HTMLElement) {
  return mount(App, { target });
}

(window as unknown as { __solvaneStart: typeof start }).__solvaneStart = start;
