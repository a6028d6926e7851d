// The interface's library logic on 100,000 textures: merging upserts, search texts, a
// keystroke's filter, facet counts and sorts. Run with bench/run-ui-logic.
import { bench, describe } from 'vitest';
import { computeFacets, emptyFilters, filterTextures } from '../../ui/src/lib/filters';
import { parseQuery, searchText } from '../../ui/src/lib/query';
import { sortTextures } from '../../ui/src/lib/sort';
import { library, texture } from '../../ui/src/lib/testing';
import { TextureList } from '../../ui/src/lib/textureList';
import type { Texture } from '../../ui/src/lib/types';
import { categoryCounts, viewCounts } from '../../ui/src/lib/views';

const N = 100_000;
const base = library(N);
// Records nothing has been computed for yet, one list per run of a cold benchmark.
const pool = Array.from({ length: 4 }, () => base.map((t) => ({ ...t })));
const cold = { iterations: 3, warmupIterations: 0, time: 1, warmupTime: 0 };

describe(`${N} textures`, () => {
  let coldSearch = 0;
  bench('search texts of fresh records', () => {
    for (const t of pool[coldSearch++ % pool.length]) searchText(t);
  }, cold);

  const warm = base.slice();
  for (const t of warm) searchText(t);
  bench('keystroke: filter by "vintage 9"', () => {
    filterTextures(warm, parseQuery('vintage 9'), emptyFilters);
  });
  bench('keystroke: filter by "dusty" with a tag', () => {
    filterTextures(warm, parseQuery('dusty #warm'), emptyFilters);
  });

  bench('facet counts', () => {
    computeFacets(warm);
  });
  bench('view counts and category counts', () => {
    viewCounts(warm, 1_700_100_000);
    categoryCounts(warm);
  });

  bench('sort by name, keys kept', () => {
    sortTextures(warm, { key: 'title', dir: 1 });
  });
  let coldSort = 0;
  bench('sort by name, fresh records', () => {
    sortTextures(pool[coldSort++ % pool.length], { key: 'title', dir: 1 });
  }, cold);
  bench('sort by newest, already in order', () => {
    sortTextures(warm, { key: 'importedAt', dir: -1 });
  });
  bench('sort by resolution', () => {
    sortTextures(warm, { key: 'resolution', dir: -1 });
  });

  const list = new TextureList(base.slice());
  let next = N + 1;
  bench('upsert 200 analysed records and 50 new ones', () => {
    const payload: Texture[] = [];
    for (let i = 0; i < 200; i++) payload.push(texture(1 + ((i * 389) % N)));
    for (let i = 0; i < 50; i++) payload.push(texture(next++));
    list.upsert(payload);
  });
  bench('load the list (index of every id)', () => {
    new TextureList(base.slice());
  }, { iterations: 10 });
});
