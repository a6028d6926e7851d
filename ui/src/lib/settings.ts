// The settings the interface keeps, read from their stored texts.
import type { Settings } from './types';

export const GRID_SIZE = { min: 110, max: 360, step: 10, initial: 180 } as const;
export const TEST_HEIGHT = { min: 0.2, max: 0.8, initial: 0.52 } as const;

export function clampGridSize(size: number): number {
  const stepped = Math.round(size / GRID_SIZE.step) * GRID_SIZE.step;
  return Math.min(GRID_SIZE.max, Math.max(GRID_SIZE.min, stepped));
}

export function clampTestHeight(share: number): number {
  return Math.min(TEST_HEIGHT.max, Math.max(TEST_HEIGHT.min, share));
}

// The leading whole number of the text unless it is 0 or missing, within the slider's range.
export function readGridSize(text: string | undefined): number {
  const m = /^\d+/.exec(text ?? '');
  const n = m ? Number(m[0]) : 0;
  return n > 0 ? clampGridSize(n) : GRID_SIZE.initial;
}

// Taken when strictly between 0.15 and 0.85, then kept within the handle's range.
export function readTestHeight(text: string | undefined): number {
  const n = text === undefined || text.trim() === '' ? NaN : Number(text);
  return n > 0.15 && n < 0.85 ? clampTestHeight(n) : TEST_HEIGHT.initial;
}

// Only "0" hides the test area.
export function readTestOpen(text: string | undefined): boolean {
  return text !== '0';
}

export interface InterfaceSettings {
  theme: string;
  gridSize: number;
  testOpen: boolean;
  testHeight: number;
  testImage: string;
}

export function readSettings(s: Settings): InterfaceSettings {
  return {
    theme: s.theme ?? '',
    gridSize: readGridSize(s.gridSize),
    testOpen: readTestOpen(s.testOpen),
    testHeight: readTestHeight(s.testHeight),
    testImage: s.testImage ?? '',
  };
}
