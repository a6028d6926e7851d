// Texture records, key presses and import statuses for the interface's tests and benchmarks.
import type { KeyPress } from './keys';
import type { ImportStatus, Texture } from './types';

export function texture(id: number, fields: Partial<Texture> = {}): Texture {
  return {
    id,
    path: `/pictures/texture ${id}.png`,
    title: `Texture ${id}`,
    fileName: `texture ${id}.png`,
    format: 'PNG',
    width: 2048,
    height: 2048,
    bitDepth: 8,
    channels: 3,
    hasAlpha: false,
    fileSize: 1_000_000 + id,
    importedAt: 1_700_000_000 + id,
    analysisState: 'done',
    analysisError: null,
    category: null,
    categorySource: null,
    tone: null,
    blend: null,
    blendSource: null,
    brightness: null,
    contrast: null,
    saturation: null,
    mono: null,
    palette: [],
    seamless: null,
    thumb: null,
    preview: null,
    rating: 0,
    notes: '',
    missing: false,
    tags: [],
    collections: [],
    ...fields,
  };
}

// A deterministic library of n textures, newest first, with varied fields.
export function library(n: number): Texture[] {
  const cats = ['Paper', 'Grain', 'Dust & Scratches', 'Light Leak', 'Rust', null];
  const tones = ['dark', 'light', 'mid', 'clear', null];
  const blends = ['screen', 'multiply', 'overlay', 'soft-light', 'normal', null];
  const words = ['dusty', 'warm', 'grunge', 'soft', 'vintage', 'sharp', 'old', 'bright'];
  const out: Texture[] = [];
  for (let i = n; i >= 1; i--) {
    const w = 512 + ((i * 7919) % 8000);
    out.push(
      texture(i, {
        title: `${words[i % 8]} ${words[(i >> 3) % 8]} ${i}`,
        fileName: `${words[i % 8]}_${i}.jpg`,
        format: i % 3 ? 'JPG' : 'PNG',
        width: i % 50 ? w : null,
        height: i % 50 ? Math.round(w * 0.75) : null,
        category: cats[i % cats.length],
        tone: tones[i % tones.length],
        blend: blends[i % blends.length],
        brightness: i % 7 ? (i % 1000) / 1000 : null,
        mono: i % 4 === 0 ? true : i % 4 === 1 ? false : null,
        rating: i % 9 === 0 ? 1 : 0,
        tags: i % 5 ? [words[(i + 1) % 8], words[(i + 3) % 8]] : [],
        importedAt: 1_700_000_000 + Math.floor(i / 3),
      }),
    );
  }
  return out;
}

// An active import status in phase "adding" with the given fields.
export function importStatus(fields: Partial<ImportStatus> = {}): ImportStatus {
  return {
    active: true,
    phase: 'adding',
    found: 0,
    added: 0,
    duplicates: 0,
    relinked: 0,
    failed: 0,
    toAnalyze: 0,
    analyzed: 0,
    failures: [],
    ...fields,
  };
}

// A key press of `key` with no modifiers unless given.
export const keyPress = (key: string, mods: Partial<KeyPress> = {}): KeyPress => ({
  key,
  code: mods.code ?? '',
  ctrlKey: false,
  metaKey: false,
  shiftKey: false,
  altKey: false,
  repeat: false,
  ...mods,
});
