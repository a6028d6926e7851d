// The import slice: requests and the import panel's status.
import { describe, expect, it } from 'vitest';
import { importStatus } from '../testing';
import { loaded, useFakeTimers } from './fakeNative';

useFakeTimers();

describe('import requests and status', () => {
  it('shows the import panel again for a new import and refreshes the collections when one ends', async () => {
    const { store, emit, called } = await loaded();
    emit('import-status', importStatus());
    store.dismissImport();
    emit('import-status', importStatus({ added: 1 }));
    expect(store.importDismissed).toBe(true);
    emit('import-status', importStatus({ active: false, phase: 'done' }));
    expect(called('listCollections')).toHaveLength(2);
    emit('import-status', importStatus());
    expect(store.importDismissed).toBe(false);
  });

  it('keeps a dismissed panel hidden for an ended status; only an active one after it shows it again', async () => {
    const { store, emit, calls } = await loaded();
    const done = (fields = {}) => importStatus({ active: false, phase: 'done', found: 2, ...fields });
    emit('import-status', importStatus({ found: 2 }));
    store.dismissImport();
    emit('import-status', done());
    expect(store.importDismissed).toBe(true);
    emit('import-status', done({ duplicates: 2 }));
    expect([store.importDismissed, store.importStatus?.duplicates]).toEqual([true, 2]);
    emit('import-status', importStatus({ phase: 'analyzing' }));
    expect(store.importDismissed).toBe(false);
    // The panel lives on the events alone.
    expect(calls.map(([name]) => name)).not.toContain('importStatus');
  });

  it('opens the import and test-image dialogs under titles that say what they are for', async () => {
    const { store, prompts } = await loaded();
    await store.importFiles();
    await store.importFolders();
    await store.chooseTestImage();
    expect(prompts).toEqual([
      ['files', 'Import files'],
      ['folders', 'Import folders'],
      ['file', 'Choose an image to test on'],
    ]);
  });

  it('shows the panel again when a new import is queued, with the last status until the next one', async () => {
    const { store, emit } = await loaded();
    emit('import-status', importStatus({ active: false, phase: 'done', added: 3 }));
    store.dismissImport();
    await store.importPaths(['/pictures']);
    expect([store.importStatus?.added, store.importDismissed]).toEqual([3, false]);
  });
});
