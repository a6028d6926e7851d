// Toasts and the way commands report failures.
import { describe, expect, it, vi } from 'vitest';
import { Store } from '../store.svelte';
import { fakeNative, loaded, useFakeTimers } from './fakeNative';

useFakeTimers();

describe('toasts and commands', () => {
  it('keeps the damaged-library message on screen for good, above later toasts', () => {
    const store = new Store(fakeNative().deps);
    const damaged =
      'The library file is damaged (database disk image is malformed), so changes can no longer be saved.';
    store.notify(`The library could not be loaded: ${damaged}`, 'error');
    vi.advanceTimersByTime(60_000);
    store.notify('Added to Grunge');
    store.notify('disk I/O error', 'error');
    vi.advanceTimersByTime(60_000);
    expect(store.toast).toMatchObject({ text: `The library could not be loaded: ${damaged}`, kind: 'error' });
  });

  it('gives every toast its own id and removes it after its time unless a newer one replaced it', async () => {
    const store = new Store(fakeNative().deps);
    store.notify('first');
    const first = store.toast!.id;
    vi.advanceTimersByTime(2000);
    store.notify('second');
    expect(store.toast!.id).not.toBe(first);
    vi.advanceTimersByTime(1000);
    expect(store.toast?.text).toBe('second');
    vi.advanceTimersByTime(1600);
    expect(store.toast).toBe(null);
    store.notify('broken', 'error');
    vi.advanceTimersByTime(5900);
    expect(store.toast?.kind).toBe('error');
    vi.advanceTimersByTime(100);
    expect(store.toast).toBe(null);
  });

  it('shows a failed command verbatim and yields no result, which differs from a null result', async () => {
    const { store } = await loaded({ relink: new Error('File not found'), checkMissing: null });
    expect(await store.run(() => Promise.reject('File not found'))).toBe(undefined);
    expect(store.toast).toMatchObject({ text: 'File not found', kind: 'error' });
    expect(await store.run(Promise.resolve(null))).toEqual({ value: null });
  });
});
