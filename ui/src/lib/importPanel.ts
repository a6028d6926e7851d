// What the import panel shows for an import status.
import type { ImportStatus } from './types';

export function handled(s: ImportStatus): number {
  return s.added + s.duplicates + s.failed + s.relinked;
}

// The progress from 0 to 1: adding fills the first 30 %, analysing the rest.
export function importFraction(s: ImportStatus): number {
  if (s.phase === 'adding') return s.found ? (handled(s) / s.found) * 0.3 : 0;
  return s.toAnalyze ? 0.3 + (s.analyzed / s.toAnalyze) * 0.7 : 1;
}

// The bar is drawn at the fraction while active and full once done.
export function importBar(s: ImportStatus): number {
  return s.active ? Math.min(1, importFraction(s)) : 1;
}

export function importPanelShown(s: ImportStatus | null, dismissed: boolean): boolean {
  return !!s && !dismissed && (s.active || s.found > 0);
}

export function importHeading(s: ImportStatus): string {
  if (!s.active) return 'Import complete';
  if (s.phase === 'adding') return `Adding ${handled(s)} of ${s.found}`;
  return `Analyzing ${s.analyzed} of ${s.toAnalyze}`;
}

// The part of a path after its last "/" or "\".
export function fileNameOf(path: string): string {
  return path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
}

const FAILURES_SHOWN = 50;

// The failure list: the first 50 failures, each as its file's name beside its reason.
export function failureRows(s: ImportStatus): { name: string; reason: string }[] {
  return s.failures.slice(0, FAILURES_SHOWN).map((f) => ({ name: fileNameOf(f.path), reason: f.reason }));
}
