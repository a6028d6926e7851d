// A store against a native side in memory, for the slices' tests.
import { afterEach, beforeEach, vi } from 'vitest';
import type * as bridge from '../bridge';
import { Store, type StoreDeps } from '../store.svelte';
import { texture } from '../testing';
import type { Texture } from '../types';

type Handler = (payload: unknown) => void;

// A native side in memory: commands answer from `answers` (a value, or a function of the
// arguments; an Error rejects with its message), events go to the subscribed handlers.
export function fakeNative(answers: Record<string, unknown> = {}) {
  const calls: [string, unknown[]][] = [];
  const handlers = new Map<string, Handler>();
  const defaults: Record<string, unknown> = {
    listTextures: [],
    listCollections: [],
    listKits: [],
    getSettings: {},
    categories: ['Paper', 'Grain'],
  };
  const answer =
    (name: string) =>
    async (...args: unknown[]) => {
      calls.push([name, args]);
      const a = name in answers ? answers[name] : (defaults[name] ?? null);
      const v = typeof a === 'function' ? await (a as (...x: unknown[]) => unknown)(...args) : a;
      if (v instanceof Error) throw v.message;
      return v;
    };
  const event = (name: string, key: string) => async (fn: Handler) => {
    calls.push([key, []]);
    handlers.set(name, fn);
    return () => handlers.delete(name);
  };
  const api = new Proxy(
    {
      onTexturesUpserted: event('textures-upserted', 'onTexturesUpserted'),
      onImportStatus: event('import-status', 'onImportStatus'),
      onExportProgress: event('export-progress', 'onExportProgress'),
    } as Record<string, unknown>,
    { get: (target, name: string) => target[name] ?? answer(name) },
  ) as unknown as typeof bridge;
  const confirmAnswers: boolean[] = [];
  const picked: (string | null)[] = [];
  const questions: string[] = [];
  // Paths the save and folder dialogs answer (null: cancelled), and what they were asked.
  const picks: (string | null)[] = [];
  const prompts: unknown[][] = [];
  const revealed: string[] = [];
  const themes: string[] = [];
  const deps: StoreDeps = {
    api,
    dialogs: {
      chooseImageFiles: async (...args) => (prompts.push(['files', ...args]), []),
      chooseImageFile: async (...args) => (prompts.push(['file', ...args]), picked.shift() ?? null),
      chooseFolders: async (...args) => (prompts.push(['folders', ...args]), []),
      onSkipped: async () => () => {},
      confirm: async (title, q) => {
        prompts.push(['confirm', title]);
        questions.push(q);
        return confirmAnswers.shift() ?? false;
      },
      chooseSavePath: async (...args) => {
        prompts.push(['save', ...args]);
        return picks.shift() ?? null;
      },
      chooseFolder: async (...args) => {
        prompts.push(['folder', ...args]);
        return picks.shift() ?? null;
      },
    },
    reveal: (path) => revealed.push(path),
    applyTheme: (id) => themes.push(id),
    decodeBitmap: async () => ({ source: { close() {} } as ImageBitmap, width: 1, height: 1 }),
  };
  const emit = (name: string, payload: unknown) => handlers.get(name)?.(payload);
  const called = (name: string) => calls.filter(([n]) => n === name).map(([, args]) => args);
  return { deps, calls, emit, called, confirmAnswers, picked, questions, themes, handlers, picks, prompts, revealed };
}

export const ids = (list: readonly Texture[]) => list.map((t) => t.id);

// A store loaded with textures 3, 2 and 1 unless `answers` says otherwise.
export async function loaded(answers: Record<string, unknown> = {}) {
  const native = fakeNative({ listTextures: [texture(3), texture(2), texture(1)], ...answers });
  const store = new Store(native.deps);
  await store.init();
  return { store, ...native };
}

// Toasts and waits run on fake timers in the tests of the calling file.
export function useFakeTimers(): void {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });
}

export const kitRecord = (id: number, textureIds: number[], name = 'Grunge') => ({
  id,
  name,
  description: '',
  filenameTemplate: '{n} {title}',
  createdAt: 0,
  updatedAt: 0,
  textureIds,
});
