import { expect, it } from 'vitest';
import { FieldEdit } from './edit';

it('commits once for Enter then blur, not at all after Escape, and again after a new begin', () => {
  const edit = new FieldEdit();
  let commits = 0;
  edit.begin();
  edit.commit(() => commits++);
  edit.commit(() => commits++);
  expect(commits).toBe(1);
  edit.begin();
  edit.cancel();
  edit.commit(() => commits++);
  expect([commits, edit.active]).toEqual([1, false]);
  edit.begin();
  edit.commit(() => commits++);
  expect(commits).toBe(2);
});
