import { describe, expect, it } from 'vitest';
import { exportBaseName, exportExtension, exportRefusal, kitSummary } from './kitExport';
import { texture } from './testing';

describe('kit export', () => {
  it.each([
    ['a/b: c', 'a-b- c'],
    ['???', '---'],
    ['   ', 'Texture Kit'],
    ['', 'Texture Kit'],
    ['  Grunge  ', 'Grunge'],
    ['x\\y*z"<>|', 'x-y-z----'],
    ['Dust. Pack', 'Dust. Pack'],
  ])('names the export of the kit %j %j', (name, base) => {
    expect(exportBaseName(name)).toBe(base);
  });

  it.each([
    ['/p/Dust.PNG', 'png'],
    ['/p/scan', 'jpg'],
    ['/p/.hidden', 'jpg'],
    ['/p.d/scan', 'jpg'],
    ['/p/a.b.TIF', 'tif'],
    ['/p/odd.', ''],
  ])('gives %s the extension %j', (path, ext) => {
    expect(exportExtension(path)).toBe(ext);
  });

  it('refuses an empty kit and one with missing files, with the count', () => {
    expect(exportRefusal(0, 0)).toBe('Add textures to the kit first');
    expect(exportRefusal(5, 1)).toBe('1 file missing. Relink before exporting.');
    expect(exportRefusal(5, 2)).toBe('2 files missing. Relink before exporting.');
    expect(exportRefusal(5, 0)).toBe(null);
  });

  it('sums the loaded members, counts the missing ones and covers with the first four thumbnails', () => {
    const loaded = new Map(
      [
        texture(1, { fileSize: 1000, thumb: '/c/1.jpg' }),
        texture(2, { fileSize: 2000, thumb: null, missing: true }),
        texture(3, { fileSize: 3000, thumb: '/c/3.jpg', missing: true }),
        texture(5, { fileSize: 5000, thumb: '/c/5.jpg' }),
      ].map((t) => [t.id, t]),
    );
    // 4 is not loaded; 5 is the fifth member.
    expect(kitSummary({ textureIds: [1, 2, 4, 3, 5] }, (id) => loaded.get(id))).toEqual({
      size: 11000,
      missing: 2,
      cover: ['/c/1.jpg', '/c/3.jpg'],
    });
  });
});
