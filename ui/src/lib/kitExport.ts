// What the kit header shows and checks before an export: the kit's size and missing members,
// its cover, the refusals, the base name of the export and the extension of an exported file.
import type { Kit, Texture } from './types';

const s = (n: number) => (n === 1 ? '' : 's');

export interface KitSummary {
  size: number; // bytes of the loaded members
  missing: number; // loaded members whose file is missing
  cover: string[]; // thumbnails of the first four members that have one
}

export function kitSummary(kit: Pick<Kit, 'textureIds'>, byId: (id: number) => Texture | undefined): KitSummary {
  let size = 0;
  let missing = 0;
  for (const id of kit.textureIds) {
    const t = byId(id);
    if (!t) continue;
    size += t.fileSize;
    if (t.missing) missing++;
  }
  const cover = kit.textureIds
    .slice(0, 4)
    .map((id) => byId(id)?.thumb)
    .filter((thumb): thumb is string => !!thumb);
  return { size, missing, cover };
}

// The message that stops an export before any dialog, or null when it may go on.
export function exportRefusal(members: number, missing: number): string | null {
  if (members === 0) return 'Add textures to the kit first';
  if (missing > 0) return `${missing} file${s(missing)} missing. Relink before exporting.`;
  return null;
}

// The name of the ZIP file or folder: the kit's name with the characters that file systems
// refuse replaced by "-", trimmed; "Texture Kit" when nothing is left.
export function exportBaseName(name: string): string {
  return name.replace(/[/\\:*?"<>|]/g, '-').trim() || 'Texture Kit';
}

// The extension an exported copy of `path` gets, as the export names it: the file name's part
// after its last full stop, lower-cased; "jpg" without one (or with only a leading one).
export function exportExtension(path: string): string {
  const name = path.slice(path.lastIndexOf('/') + 1);
  const dot = name.lastIndexOf('.');
  return dot <= 0 ? 'jpg' : name.slice(dot + 1).toLowerCase();
}
