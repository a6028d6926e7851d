import { afterEach, describe, expect, it, vi } from 'vitest';
import { assetUrl } from './assets';
import { confirm, invoke, listen, pagePosition } from './shell';
import { applyTheme, findTheme } from './theme';

function fakeBridge() {
  const handlers = new Map<number, (e: { event: string; payload: unknown }) => void>();
  const bridge = {
    invoke: vi.fn(async (cmd: string, _args?: unknown) => {
      if (cmd === 'fails') throw 'Kit not found';
      return null;
    }),
    listen: vi.fn(async (_event: string, fn: (e: { event: string; payload: unknown }) => void) => {
      handlers.set(1, fn);
      return 1;
    }),
    unlisten: vi.fn(async () => {}),
    convertFileSrc: (p: string) => 'asset://localhost/' + encodeURIComponent(p),
  };
  (globalThis as Record<string, unknown>).__SOLVANE__ = bridge;
  return { bridge, handlers };
}

afterEach(() => {
  delete (globalThis as Record<string, unknown>).__SOLVANE__;
});

describe('shell bridge', () => {
  it('sends an empty argument object by default and rejects with the error text', async () => {
    const { bridge } = fakeBridge();
    await invoke('list_textures');
    expect(bridge.invoke).toHaveBeenCalledWith('list_textures', {}, undefined);
    await expect(invoke('fails', { id: 1 })).rejects.toBe('Kit not found');
  });

  it('hands event payloads to the handler and unlistens by id', async () => {
    const { bridge, handlers } = fakeBridge();
    const seen: unknown[] = [];
    const stop = await listen('import-status', (p) => seen.push(p));
    handlers.get(1)!({ event: 'import-status', payload: { active: true } });
    expect(seen).toEqual([{ active: true }]);
    stop();
    expect(bridge.unlisten).toHaveBeenCalledWith('import-status', 1);
  });

  it('asks the message dialog with OK and Cancel under the title it is given', async () => {
    const { bridge } = fakeBridge();
    await confirm('Delete kit', 'Delete the kit "Grunge"?');
    expect(bridge.invoke).toHaveBeenCalledWith(
      'plugin:dialog|message',
      { label: 'main', message: 'Delete the kit "Grunge"?', title: 'Delete kit', kind: 'warning', buttons: 'okCancel' },
      undefined,
    );
  });

  it('fails clearly outside the desktop shell', () => {
    expect(() => invoke('list_textures')).toThrow('The desktop shell is not available');
  });

  it('converts device pixels to page coordinates', () => {
    expect(pagePosition({ x: 300, y: 150 }, 2)).toEqual({ x: 150, y: 75 });
    expect(pagePosition({ x: 30, y: 15 }, 0)).toEqual({ x: 30, y: 15 });
  });
});

describe('asset URLs', () => {
  it.each([
    [null, ''],
    ['', ''],
    ['/data/cache/thumbs/a b.jpg', 'asset://localhost/%2Fdata%2Fcache%2Fthumbs%2Fa%20b.jpg'],
  ])('%s -> %s', (path, url) => {
    fakeBridge();
    expect(assetUrl(path)).toBe(url);
  });

  it('falls back to the path when the conversion throws', () => {
    expect(
      assetUrl('/x.jpg', () => {
        throw new Error('no');
      }),
    ).toBe('/x.jpg');
  });
});

describe('themes', () => {
  it.each([
    ['slab', 'slab'],
    ['chalk', 'chalk'],
    ['', 'slab'],
    [undefined, 'slab'],
    ['neon', 'slab'],
  ])('findTheme(%s) is %s', (id, want) => {
    expect(findTheme(id).id).toBe(want);
  });

  it('sets data-theme for light themes, clears it for slab, and asks the window for the appearance', () => {
    const attrs = new Map<string, string>();
    const root = {
      setAttribute: (k: string, v: string) => attrs.set(k, v),
      removeAttribute: (k: string) => attrs.delete(k),
    };
    const asked: string[] = [];
    const windowTheme = async (t: 'dark' | 'light') => {
      asked.push(t);
    };
    applyTheme('graycard', root, windowTheme);
    expect(attrs.get('data-theme')).toBe('graycard');
    applyTheme('unknown', root, windowTheme);
    expect(attrs.has('data-theme')).toBe(false);
    expect(asked).toEqual(['light', 'dark']);
  });

  it('ignores a failing window request, thrown or rejected', () => {
    const root = { setAttribute() {}, removeAttribute() {} };
    expect(() =>
      applyTheme('chalk', root, () => {
        throw new Error('denied');
      }),
    ).not.toThrow();
    expect(() => applyTheme('chalk', root, () => Promise.reject('denied'))).not.toThrow();
  });
});
