import { expect, it } from 'vitest';
import { Draft } from './draft.svelte';

it('keeps the ids the edit started on, commits once, and starts anew after a commit or cancel', () => {
  const draft = new Draft();
  const saved: [number[], string][] = [];
  const save = (ids: number[], text: string) => saved.push([ids, text]);
  draft.input('O', [4]);
  draft.input('Old', [9]); // the selection moved on while the field kept the focus
  expect([draft.editing, draft.text]).toEqual([true, 'Old']);
  draft.commit(save);
  draft.commit(save); // the blur after Enter
  expect(saved).toEqual([[[4], 'Old']]);
  expect([draft.editing, draft.text]).toEqual([false, '']);
  draft.input('x', [9]);
  draft.cancel();
  draft.commit(save);
  draft.input('New', [9]);
  draft.commit(save);
  expect(saved).toEqual([
    [[4], 'Old'],
    [[9], 'New'],
  ]);
});
