// The settings slice.
import { describe, expect, it } from 'vitest';
import { loaded, useFakeTimers } from './fakeNative';

useFakeTimers();

describe('stored settings', () => {
  it('applies the stored settings', async () => {
    const { store, themes } = await loaded({
      getSettings: { theme: 'chalk', gridSize: '500', testOpen: '0', testHeight: '0.9' },
    });
    expect([themes, store.gridSize, store.testOpen, store.testHeight]).toEqual([['chalk'], 360, false, 0.52]);
  });
});
