// A loaded store for the studio's tests, whose preview reads and decodes are fakes.
import type * as bridge from '../bridge';
import { Store } from '../store.svelte';
import type { PreparedTestImage, Texture } from '../types';
import type { DecodedImage } from '../../renderer/bitmap';
import type { Size } from '../../renderer/sizing';

export const flush = () => new Promise((r) => setTimeout(r, 0));

// A promise settled from outside.
export function later<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

export const prepared = (name: string): PreparedTestImage => ({
  original: `/p/${name}.jpg`,
  preview: `/c/test/${name}.jpg`,
  width: 8,
  height: 6,
  name,
});

// A loaded store whose commands are `commands` (others answer null); `calls` records them.
export async function studio(
  textures: Texture[],
  commands: Partial<Record<keyof typeof bridge, (...args: never[]) => unknown>> = {},
  loadCached?: (path: string, here: () => Promise<DecodedImage>, box: Size | null) => Promise<DecodedImage>,
) {
  const calls: [string, unknown[]][] = [];
  const revealed: string[] = [];
  const closed: string[] = [];
  const lists: Record<string, unknown> = {
    listTextures: textures,
    listCollections: [],
    listKits: [],
    getSettings: {},
    categories: [],
  };
  const api = new Proxy({} as Record<string, unknown>, {
    get: (_, name: string) =>
      name.startsWith('on')
        ? async () => () => {}
        : async (...args: unknown[]) => {
            if (!(name in lists)) calls.push([name, args]);
            const answer = (commands as Record<string, (...a: unknown[]) => unknown>)[name];
            return answer ? answer(...args) : (lists[name] ?? null);
          },
  }) as unknown as typeof bridge;
  const store = new Store({
    api,
    dialogs: {
      chooseImageFiles: async () => [],
      chooseFolders: async () => [],
      onSkipped: async () => () => {},
      confirm: async () => false,
      chooseImageFile: async () => '/p/picked.jpg',
      chooseSavePath: async (title, name) => `/home/me/Pictures/${title === 'Export image' ? name : '?'}`,
      chooseFolder: async () => null,
    },
    applyTheme: () => {},
    // The bytes of a fake file name the bitmap.
    decodeBitmap: async (bytes) => {
      const name = String(bytes);
      return { source: { close: () => closed.push(name) } as unknown as ImageBitmap, width: 10, height: 10 };
    },
    reveal: (path) => revealed.push(path),
    loadCached,
  });
  await store.init();
  const called = (name: string) => calls.filter(([n]) => n === name).map(([, a]) => a);
  return { store, calls, called, revealed, closed };
}
