import { convertFileSrc } from './shell';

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
