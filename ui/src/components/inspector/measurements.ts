// The single form's table of measurements: label, value and an optional dimmed addition.
import {
  formatAddedDate,
  formatDimensions,
  formatFileSize,
  formatMegapixels,
  seamlessLabel,
  toneLabel,
} from '../../lib/formats';
import type { Texture } from '../../lib/types';

export interface Measurement {
  label: string;
  value: string;
  dim?: string;
}

export function formatLine(t: Pick<Texture, 'format' | 'bitDepth' | 'hasAlpha'>): string {
  let line = t.format;
  if (t.bitDepth) line += ` · ${t.bitDepth}-bit`;
  if (t.hasAlpha) line += ' · alpha';
  return line;
}

export function measurements(t: Texture, now: Date = new Date()): Measurement[] {
  return [
    { label: 'Resolution', value: formatDimensions(t), dim: formatMegapixels(t) },
    { label: 'Format', value: formatLine(t) },
    { label: 'Base', value: toneLabel(t.tone) },
    { label: 'Color', value: t.mono === null ? '–' : t.mono ? 'Mono' : 'Color' },
    { label: 'Seamless', value: seamlessLabel(t.seamless) },
    { label: 'Brightness', value: t.brightness === null ? '–' : `${Math.round(t.brightness * 100)}%` },
    { label: 'Size', value: formatFileSize(t.fileSize) },
    { label: 'Added', value: formatAddedDate(t.importedAt, now) },
  ];
}
