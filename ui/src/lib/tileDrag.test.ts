import { describe, expect, it } from 'vitest';
import { draggedIds, ghostLabel, parseDropTarget, startsDrag } from './tileDrag';

describe('tile drags', () => {
  it.each([
    [{ x: 6, y: 0 }, false],
    [{ x: 0, y: -6 }, false],
    [{ x: 4, y: 4 }, false], // 5.66 px
    [{ x: 7, y: 0 }, true],
    [{ x: 5, y: 5 }, true], // 7.07 px
  ])('a pointer moved by %o from the press starts a drag: %s', (d, drag) => {
    expect(startsDrag({ x: 100, y: 200 }, { x: 100 + d.x, y: 200 + d.y })).toBe(drag);
  });

  it('drags the shown selection when the pressed tile is selected, else the pressed tile alone', () => {
    const selected = new Set([9, 4, 2]);
    const shown = [{ id: 2 }, { id: 4 }]; // 9 is hidden by the search
    expect(draggedIds(4, selected, shown)).toEqual([2, 4]);
    expect(draggedIds(7, selected, shown)).toEqual([7]);
    expect(draggedIds(9, selected, [])).toEqual([9]);
  });

  it('labels the ghost with the title of one texture or the count of several', () => {
    const title = (id: number) => `Dust ${id}`;
    expect(ghostLabel([3], title)).toBe('Dust 3');
    expect(ghostLabel([3, 5], title)).toBe('2 textures');
  });

  it.each([
    ['c12', { kind: 'collection', id: 12 }],
    ['k3', { kind: 'kit', id: 3 }],
    ['test', { kind: 'test' }],
    ['x3', null],
    ['k', null],
    ['c1.5', null],
    [null, null],
  ])('reads the drop target %s', (value, target) => {
    expect(parseDropTarget(value)).toEqual(target);
  });
});
