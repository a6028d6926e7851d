// Commands on textures: relinking, stars on the selection and removing.
import { describe, expect, it } from 'vitest';
import { texture } from '../testing';
import { ids, loaded, useFakeTimers } from './fakeNative';

useFakeTimers();

describe('relinking and stars', () => {
  it('locates a missing file with the open dialog and relinks to the chosen path', async () => {
    const { store, called, picked, prompts } = await loaded({ relink: new Error('File not found') });
    picked.push(null, '/moved/paper.png');
    await store.locate(2);
    expect([prompts, called('relink')]).toEqual([[['file', 'Locate texture 2.png']], []]);
    await store.locate(2);
    expect(called('relink')).toEqual([[2, '/moved/paper.png']]);
    expect(store.toast).toMatchObject({ text: 'File not found', kind: 'error' });
  });

  it('stars every selected texture when one is unstarred, then unstars them all', async () => {
    const { store } = await loaded({ listTextures: [texture(2, { rating: 3 }), texture(1)] });
    store.select(2);
    store.select(1, 'toggle');
    store.starSelected();
    expect(store.textures.map((t) => t.rating)).toEqual([1, 1]);
    store.starSelected();
    expect(store.textures.map((t) => t.rating)).toEqual([0, 0]);
  });
});

describe('removing', () => {
  it('asks before removing from the library and does nothing on Cancel', async () => {
    const { store, called, confirmAnswers, questions, prompts } = await loaded();
    store.select(2);
    store.select(3, 'toggle');
    confirmAnswers.push(false);
    await store.removeSelected();
    expect(questions).toEqual(['Remove 2 textures from your library?\n\nYour image files are not deleted.']);
    expect(prompts).toEqual([['confirm', 'Remove from library']]);
    expect(called('removeTextures')).toEqual([]);
    expect(ids(store.textures)).toEqual([3, 2, 1]);
  });

  it('removes after OK, clearing the selection and focus, also when the command fails', async () => {
    const ok = await loaded();
    ok.store.select(2);
    ok.confirmAnswers.push(true);
    await ok.store.removeSelected();
    expect(ok.questions[0]).toMatch(/^Remove 1 texture from/);
    expect([ids(ok.store.textures), ok.store.selected.size, ok.store.focusId]).toEqual([[3, 1], 0, null]);

    const failing = await loaded({ removeTextures: new Error('disk I/O error') });
    failing.store.select(2);
    failing.confirmAnswers.push(true);
    await failing.store.removeSelected();
    expect([ids(failing.store.textures), failing.store.selected.size, failing.store.focusId]).toEqual([
      [3, 1],
      0,
      null,
    ]);
    expect(failing.store.toast?.text).toBe('disk I/O error');
    expect([failing.called('listCollections').length, failing.called('listKits').length]).toEqual([2, 2]);
  });

  it('asks once when removal is asked for again while the question is open', async () => {
    const { store, called, confirmAnswers, questions } = await loaded();
    store.select(2);
    confirmAnswers.push(true, true);
    await Promise.all([store.removeSelected(), store.removeSelected()]);
    expect([questions.length, called('removeTextures')]).toEqual([1, [[[2]]]]);
  });

  it('takes textures out of the shown kit and reloads the kits, also when storing fails', async () => {
    const kit = {
      id: 7,
      name: 'Grunge',
      description: '',
      filenameTemplate: '',
      createdAt: 0,
      updatedAt: 0,
      textureIds: [3, 2, 1],
    };
    const { store, called, questions } = await loaded({ listKits: [kit], setKitTextures: new Error('Kit not found') });
    store.setView({ kind: 'kit', id: 7 });
    store.select(2);
    await store.removeSelected();
    expect([questions, called('setKitTextures'), called('listKits').length]).toEqual([[], [[7, [3, 1]]], 2]);
  });

  it('takes textures out of the shown collection without a question, also when the command fails', async () => {
    const { store, questions, called } = await loaded({
      listTextures: [texture(2, { collections: [4] }), texture(1, { collections: [4, 5] })],
      removeFromCollection: new Error('Collection not found'),
    });
    store.setView({ kind: 'collection', id: 4 });
    store.select(1);
    await store.removeSelected();
    expect(questions).toEqual([]);
    expect(called('removeFromCollection')).toEqual([[4, [1]]]);
    expect(store.byId.get(1)!.collections).toEqual([5]);
    expect([store.toast?.text, called('listCollections').length]).toEqual(['Collection not found', 2]);
  });
});
