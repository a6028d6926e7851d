import { describe, expect, it } from 'vitest';
import { failureRows, fileNameOf, importBar, importHeading, importPanelShown } from './importPanel';
import { importStatus } from './testing';
import type { ImportStatus } from './types';

describe('import panel', () => {
  it.each<[Partial<ImportStatus>, number, string]>([
    [{ found: 10, added: 2, duplicates: 1, failed: 1 }, 0.12, 'Adding 4 of 10'],
    [{ found: 0 }, 0, 'Adding 0 of 0'],
    [{ phase: 'analyzing', toAnalyze: 10, analyzed: 5 }, 0.65, 'Analyzing 5 of 10'],
    // Only the analyses counted as ended move the bar, whatever the failures.
    [{ phase: 'analyzing', found: 11, added: 10, failed: 3, toAnalyze: 10, analyzed: 5 }, 0.65, 'Analyzing 5 of 10'],
    [{ phase: 'analyzing', toAnalyze: 0 }, 1, 'Analyzing 0 of 0'],
    [{ active: false, phase: 'done', found: 3, toAnalyze: 3, analyzed: 1 }, 1, 'Import complete'],
  ])('%j: bar %d, %s', (fields, bar, heading) => {
    const s = importStatus(fields);
    expect(importBar(s)).toBeCloseTo(bar, 10);
    expect(importHeading(s)).toBe(heading);
  });

  it('shows while active or after files were found, until dismissed', () => {
    expect(importPanelShown(null, false)).toBe(false);
    expect(importPanelShown(importStatus({ active: false, phase: 'done', found: 0 }), false)).toBe(false);
    expect(importPanelShown(importStatus({ active: false, phase: 'done', found: 2 }), false)).toBe(true);
    expect(importPanelShown(importStatus({ phase: 'analyzing' }), false)).toBe(true);
    expect(importPanelShown(importStatus({ phase: 'analyzing' }), true)).toBe(false);
  });

  it('names failed files by the part after the last slash or backslash', () => {
    expect([
      fileNameOf('/a/b/c.png'),
      fileNameOf('C:\\pics\\d.tif'),
      fileNameOf('plain.jpg'),
      fileNameOf('/a\\b/'),
    ]).toEqual(['c.png', 'd.tif', 'plain.jpg', '']);
  });

  it('lists only the first 50 of 60 failures', () => {
    const failures = Array.from({ length: 60 }, (_, i) => ({ path: `/in/${i}.png`, reason: `reason ${i}` }));
    const rows = failureRows(importStatus({ failed: 60, failures }));
    expect([rows.length, rows[0], rows[49]]).toEqual([
      50,
      { name: '0.png', reason: 'reason 0' },
      { name: '49.png', reason: 'reason 49' },
    ]);
  });
});
