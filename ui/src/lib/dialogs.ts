// The system's dialogs as the interface uses them: each resolves to a path, a list of paths,
// or nothing when cancelled; a dialog that cannot open rejects with the shell's error text.
// The confirmation prompt answers false in that case. Chosen files whose names the page cannot
// use are left out of a list that holds others, and `onSkipped` hears the message naming them.
import { confirm as ask, onDialogSkipped, open, save, type DialogFilter } from './shell';

export const onSkipped = onDialogSkipped;

export const imageExtensions = [
  'jpg', 'jpeg', 'png', 'tif', 'tiff', 'webp', 'bmp', 'gif', 'exr', 'hdr', 'tga', 'psd', 'psb', 'heic', 'heif', 'avif',
];
const images: DialogFilter[] = [{ name: 'Images', extensions: imageExtensions }];

const list = (picked: string | string[] | null): string[] => (picked === null ? [] : Array.isArray(picked) ? picked : [picked]);
const one = (picked: string | string[] | null): string | null => list(picked)[0] ?? null;

export async function chooseImageFiles(): Promise<string[]> {
  return list(await open({ multiple: true, filters: images }));
}

export async function chooseFolders(): Promise<string[]> {
  return list(await open({ multiple: true, directory: true }));
}

export async function chooseImageFile(): Promise<string | null> {
  return one(await open({ filters: images }));
}

export async function chooseFolder(title: string): Promise<string | null> {
  return one(await open({ directory: true, title }));
}

export async function chooseSavePath(defaultPath: string, filters: DialogFilter[]): Promise<string | null> {
  return save({ defaultPath, filters });
}

// The confirmation prompt: the system's message dialog with OK and Cancel; true only for OK.
export async function confirm(question: string): Promise<boolean> {
  try {
    return (await ask(question)) === true;
  } catch {
    return false;
  }
}
