// The import slice: requests and the import panel's status.
import { describe, expect, it, vi } from 'vitest';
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

  it('shows a request that ended between two ticks even after a dismissal; the end of a seen one keeps it', async () => {
    const { store, emit } = await loaded();
    const done = (fields = {}) => importStatus({ active: false, phase: 'done', found: 2, ...fields });
    emit('import-status', importStatus({ found: 2 }));
    store.dismissImport();
    emit('import-status', done());
    expect(store.importDismissed).toBe(true);
    // The next request began and ended unseen: only its final status arrives.
    emit('import-status', done({ duplicates: 2 }));
    expect([store.importDismissed, store.importStatus?.duplicates]).toEqual([false, 2]);
  });

  it('shows the outcome of an import that ended before the page listened, in line with the events', async () => {
    const ended = importStatus({ active: false, phase: 'done', found: 3, duplicates: 3 });
    const quiet = await loaded({ importStatus: ended });
    await vi.waitFor(() => expect(quiet.store.importStatus).toEqual(ended));
    expect(quiet.called('listCollections')).toHaveLength(1);

    let answer!: (s: unknown) => void;
    const late = await loaded({ importStatus: () => new Promise((r) => (answer = r)) });
    late.emit('import-status', importStatus({ phase: 'analyzing' }));
    answer(ended);
    await vi.waitFor(() => expect(late.store.importStatus?.active).toBe(false));
    late.emit('import-status', importStatus({ phase: 'analyzing', analyzed: 1 }));
    expect(late.store.importStatus?.analyzed).toBe(1);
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

  it('forgets the previous import status when a new import is queued', async () => {
    const { store, emit } = await loaded();
    emit('import-status', importStatus({ active: false, phase: 'done' }));
    store.dismissImport();
    await store.importPaths(['/pictures']);
    expect([store.importStatus, store.importDismissed]).toEqual([null, false]);
  });
});
