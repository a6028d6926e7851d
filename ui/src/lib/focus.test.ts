import { describe, expect, it } from 'vitest';
import { nextInCycle } from './focus';

describe('nextInCycle', () => {
  const order = ['close', 'slab', 'chalk', 'reanalyze'];
  it.each<[string, string | null, boolean, string | undefined]>([
    ['Tab moves on', 'slab', false, 'chalk'],
    ['Tab from the last goes round to the first', 'reanalyze', false, 'close'],
    ['Shift+Tab from the first goes round to the last', 'close', true, 'reanalyze'],
    ['Tab from outside starts at the first', null, false, 'close'],
    ['Shift+Tab from outside starts at the last', 'search', true, 'reanalyze'],
  ])('%s', (_, from, back, want) => expect(nextInCycle(order, from, back)).toBe(want));

  it('finds nothing in an empty list', () => expect(nextInCycle([], null, false)).toBeUndefined());
});
