// The studio's keys as store actions.
import { describe, expect, it } from 'vitest';
import { keyPress } from '../testing';
import { loaded, useFakeTimers } from './fakeNative';

useFakeTimers();

describe('studio keys', () => {
  it('toggle the split, hold the before view until its key goes up or the window is left, and ask for exports', async () => {
    const { store } = await loaded();
    store.studioAction({ do: 'split' });
    store.studioAction({ do: 'holdBefore' });
    store.studioAction({ do: 'export' });
    expect([store.split, store.before, store.exportRequests]).toEqual([true, true, 1]);
    store.studioKeyUp(keyPress('\\'));
    expect(store.before).toBe(false);
    store.studioAction({ do: 'holdBefore' });
    store.releaseStudioKeys();
    store.resetStudioView();
    expect([store.split, store.before]).toEqual([false, false]);
  });

  it('change the placement, the blend and the opacity', async () => {
    const { store } = await loaded();
    store.adjust({ scale: 2, opacity: 0.5 });
    store.studioAction({ do: 'invert' });
    store.studioAction({ do: 'mono' });
    store.studioAction({ do: 'opacity', step: 1 });
    store.studioAction({ do: 'cycleBlend', step: -1 });
    store.studioAction({ do: 'reset' });
    expect(store.params).toMatchObject({
      scale: 1,
      invert: true,
      desaturate: true,
      blend: 'linear-dodge',
      opacity: 0.6,
    });
    expect(store.autoBlend).toBe(false);
    store.studioAction({ do: 'autoBlend' });
    expect(store.autoBlend).toBe(true);
  });
});
