// What the store's slices are given from outside: the bridge, the native dialogs, and the
// page-side helpers a test replaces.
import type * as bridge from '../bridge';
import type * as dialogs from '../dialogs';
import type { DecodedImage } from '../../renderer/bitmap';
import type { Size } from '../../renderer/sizing';

export interface StoreDeps {
  api: typeof bridge;
  dialogs: Pick<
    typeof dialogs,
    | 'chooseImageFiles'
    | 'chooseImageFile'
    | 'chooseFolders'
    | 'confirm'
    | 'chooseSavePath'
    | 'chooseFolder'
    | 'onSkipped'
  >;
  applyTheme: (id: string) => void;
  decodeBitmap: (bytes: ArrayBuffer) => Promise<DecodedImage>;
  // Shows a file in its folder.
  reveal?: (path: string) => void;
  // Reads and decodes a cached image another way than `read_cached` and `decodeBitmap` (off
  // the page's thread), scaled down to cover `box` when one is given; `here` is that way, for
  // when the other cannot.
  loadCached?: (path: string, here: () => Promise<DecodedImage>, box: Size | null) => Promise<DecodedImage>;
}

export type Api = StoreDeps['api'];
export type Dialogs = StoreDeps['dialogs'];

// A command's outcome through `run`: its value, or undefined after a failure (already shown).
export type Done<T> = { value: T } | undefined;

// Awaits a command; on failure shows its error text and yields undefined.
export type Run = <T>(call: Promise<T> | (() => Promise<T>)) => Promise<Done<T>>;

export type Notify = (text: string, kind?: 'info' | 'error') => void;

// "s" after a count other than one.
export const plural = (n: number) => (n === 1 ? '' : 's');
