// The system's dialogs as the interface uses them: each resolves to a path, a list of paths,
// or nothing when cancelled; a dialog that cannot open rejects with the shell's error text.
// The confirmation prompt answers false in that case. Chosen files whose names the page cannot
// use are left out of a list that holds others, and `onSkipped` hears the message naming them.
// Every dialog's title says what it is for.
import { confirm as ask, onDialogSkipped, open, save, type DialogFilter } from './shell';

export const onSkipped = onDialogSkipped;

export const imageExtensions = [
  'jpg',
  'jpeg',
  'png',
  'tif',
  'tiff',
  'webp',
  'bmp',
  'gif',
  'exr',
  'hdr',
  'tga',
  'psd',
  'psb',
  'heic',
  'heif',
  'avif',
];
const images: DialogFilter[] = [{ name: 'Images', extensions: imageExtensions }];

const list = (picked: string | string[] | null): string[] =>
  picked === null ? [] : Array.isArray(picked) ? picked : [picked];
const one = (picked: string | string[] | null): string | null => list(picked)[0] ?? null;

export async function chooseImageFiles(title: string): Promise<string[]> {
  return list(await open({ multiple: true, filters: images, title }));
}

export async function chooseFolders(title: string): Promise<string[]> {
  return list(await open({ multiple: true, directory: true, title }));
}

export async function chooseImageFile(title: string): Promise<string | null> {
  return one(await open({ filters: images, title }));
}

export async function chooseFolder(title: string): Promise<string | null> {
  return one(await open({ directory: true, title }));
}

export async function chooseSavePath(
  title: string,
  defaultPath: string,
  filters: DialogFilter[],
): Promise<string | null> {
  return save({ title, defaultPath, filters });
}

// The confirmation prompt: the system's message dialog with OK and Cancel under a title that
// names the action; true only for OK.
export async function confirm(title: string, question: string): Promise<boolean> {
  try {
    return (await ask(title, question)) === true;
  } catch {
    return false;
  }
}
