// Display formats shared by the interface's components.
import { blendModes } from '../renderer/modes';
import type { Texture } from './types';

type Sized = Pick<Texture, 'width' | 'height'>;

export const toneLabels: Readonly<Record<string, string>> = {
  dark: 'Dark base',
  light: 'Light base',
  mid: 'Mid gray',
  clear: 'Transparent',
};

const blendLabels = new Map(blendModes.map((m) => [m.id, m.label]));

export function formatFileSize(bytes: number): string {
  if (bytes >= 1e9) return `${(bytes / 1e9).toFixed(2)} GB`;
  if (bytes >= 1e6) return `${(bytes / 1e6).toFixed(1)} MB`;
  return `${Math.round(bytes / 1000)} KB`;
}

const DAY_MS = 86_400_000;

// "Today", "Yesterday", "{d} days ago", else the local date (with the year only when it is
// not the current one).
export function formatAddedDate(seconds: number, now: Date = new Date()): string {
  const then = new Date(seconds * 1000);
  const d = Math.floor((now.getTime() - then.getTime()) / DAY_MS);
  if (d < 1 && then.getDate() === now.getDate()) return 'Today';
  if (d < 2) return 'Yesterday';
  if (d < 7) return `${d} days ago`;
  const options: Intl.DateTimeFormatOptions = { month: 'short', day: 'numeric' };
  if (then.getFullYear() !== now.getFullYear()) options.year = 'numeric';
  return then.toLocaleDateString('en-US', options);
}

function known(t: Sized): boolean {
  return !!t.width && !!t.height;
}

export function formatDimensions(t: Sized): string {
  return known(t) ? `${t.width}×${t.height}` : '–';
}

export type ResolutionClass = 'SD' | 'HD' | '2K' | '4K' | '8K';

export function resolutionClass(t: Sized): ResolutionClass | null {
  if (!known(t)) return null;
  const edge = Math.max(t.width!, t.height!);
  if (edge >= 7680) return '8K';
  if (edge >= 3840) return '4K';
  if (edge >= 1920) return '2K';
  if (edge >= 1280) return 'HD';
  return 'SD';
}

export function formatMegapixels(t: Sized): string {
  return known(t) ? `${((t.width! * t.height!) / 1e6).toFixed(1)} MP` : '–';
}

export function blendLabel(id: string | null | undefined): string {
  return (id && blendLabels.get(id)) || 'Normal';
}

export function toneLabel(tone: string | null | undefined): string {
  return (tone && toneLabels[tone]) || '–';
}

export function seamlessLabel(score: number | null | undefined): string {
  if (score === null || score === undefined) return '–';
  if (score >= 0.6) return 'Yes';
  if (score >= 0.35) return 'Almost';
  return 'No';
}

export function plural(n: number, word: string): string {
  return `${n} ${word}${n === 1 ? '' : 's'}`;
}
