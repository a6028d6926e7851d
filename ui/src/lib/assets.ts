// The shell's file facilities for the page: asset URLs of cached files and revealing a file
// in its folder.
import { convertFileSrc, revealItemInDir } from './shell';

// The asset-protocol URL of a cached file; empty for no path; the path itself when the
// conversion fails.
export function assetUrl(path: string | null | undefined, convert: (p: string) => string = convertFileSrc): string {
  if (!path) return '';
  try {
    return convert(path);
  } catch {
    return path;
  }
}

// Shows the file in its folder (the file manager's "Show in folder"); the outcome is not
// observed.
export function revealInFolder(path: string): void {
  try {
    revealItemInDir([path]).catch(() => {});
  } catch {
    // no shell: nothing to reveal with
  }
}
