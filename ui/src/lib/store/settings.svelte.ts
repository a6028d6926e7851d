// The stored settings, the theme, and the sizes the user drags (thumbnails, the test area).
import { clampGridSize, clampTestHeight, readSettings, GRID_SIZE, TEST_HEIGHT } from '../settings';
import { findTheme, themes, type Theme } from '../theme';
import type { Settings } from '../types';
import type { Api, Notify } from './deps';

export interface SettingsNeeds {
  notify: Notify;
  // The test area opens or stays closed as stored.
  restoreTestOpen(open: boolean): void;
}

export class SettingsState {
  readonly #api: Api;
  readonly #applyTheme: (id: string) => void;
  readonly #root: SettingsNeeds;

  constructor(api: Api, applyTheme: (id: string) => void, root: SettingsNeeds) {
    this.#api = api;
    this.#applyTheme = applyTheme;
    this.#root = root;
  }

  settings = $state.raw<Settings>({});
  settingsOpen = $state(false);
  gridSize = $state<number>(GRID_SIZE.initial);
  testHeight = $state<number>(TEST_HEIGHT.initial);
  readonly theme: Theme = $derived(findTheme(this.settings.theme));
  // The stored settings have been applied.
  #settled = false;

  get settled(): boolean {
    return this.#settled;
  }

  applySettings(settings: Settings): void {
    this.settings = settings;
    const stored = readSettings(settings);
    this.#applyTheme(stored.theme);
    this.gridSize = stored.gridSize;
    this.#root.restoreTestOpen(stored.testOpen);
    this.testHeight = stored.testHeight;
    this.#settled = true;
  }

  setSetting(key: string, value: string): void {
    this.settings = { ...this.settings, [key]: value };
    if (key === 'theme') this.#applyTheme(value);
    this.saveSetting(key, value);
  }

  // Stores a setting without waiting; a failure leaves it unstored.
  saveSetting(key: string, value: string): void {
    try {
      this.#api.setSetting(key, value).catch(() => {});
    } catch {
      // not stored
    }
  }

  cycleTheme(): void {
    const next = themes[(themes.indexOf(this.theme) + 1) % themes.length];
    this.setSetting('theme', next.id);
    this.#root.notify(`Theme: ${next.name}`);
  }

  setGridSize(size: number): void {
    this.gridSize = clampGridSize(size);
  }

  // When the thumbnail-size slider is let go.
  commitGridSize(): void {
    this.setSetting('gridSize', String(this.gridSize));
  }

  setTestHeight(share: number): void {
    this.testHeight = clampTestHeight(share);
  }

  // At the end of a drag of the test area's handle.
  commitTestHeight(): void {
    this.setSetting('testHeight', this.testHeight.toFixed(3));
  }
}
