import { describe, expect, it } from 'vitest';
import type { KeyPress } from './keys';
import { releasesBefore, studioKey } from './studioKeys';
import { keyPress as press } from './testing';

describe('studioKey', () => {
  it.each<[string, KeyPress, unknown]>([
    ['Ctrl+S exports', press('s', { ctrlKey: true }), { action: { do: 'export' }, prevent: true }],
    [
      'Ctrl+Shift+S exports',
      press('S', { ctrlKey: true, shiftKey: true }),
      { action: { do: 'export' }, prevent: true },
    ],
    ['Ctrl+Enter sends', press('Enter', { ctrlKey: true }), { action: { do: 'send' }, prevent: true }],
    [
      'a held Ctrl+Enter asks on each repeat',
      press('Enter', { ctrlKey: true, repeat: true }),
      { action: { do: 'send' }, prevent: true },
    ],
    ["another Ctrl key is the page's", press('a', { ctrlKey: true }), null],
    ["Ctrl+B is the page's", press('b', { ctrlKey: true }), null],
    ["Super+S is the desktop's", press('s', { metaKey: true }), null],
    ['"\\" holds the before view', press('\\'), { action: { do: 'holdBefore' }, prevent: true }],
    ['its repeats keep holding it', press('\\', { repeat: true }), { action: { do: 'holdBefore' }, prevent: true }],
    [
      '"\\" from another layout by its key',
      press('Dead', { code: 'Backslash' }),
      { action: { do: 'holdBefore' }, prevent: true },
    ],
    ['B cycles forwards', press('b'), { action: { do: 'cycleBlend', step: 1 }, prevent: false }],
    [
      'Shift+B cycles backwards',
      press('B', { shiftKey: true }),
      { action: { do: 'cycleBlend', step: -1 }, prevent: false },
    ],
    [
      'a held B cycles on each repeat',
      press('b', { repeat: true }),
      { action: { do: 'cycleBlend', step: 1 }, prevent: false },
    ],
    [
      'a held ] raises on each repeat',
      press(']', { repeat: true }),
      { action: { do: 'opacity', step: 1 }, prevent: false },
    ],
    ['0 follows the texture', press('0'), { action: { do: 'autoBlend' }, prevent: false }],
    ['C splits', press('c'), { action: { do: 'split' }, prevent: false }],
    ['I inverts', press('i'), { action: { do: 'invert' }, prevent: false }],
    ['D desaturates', press('d'), { action: { do: 'mono' }, prevent: false }],
    ['R resets', press('r'), { action: { do: 'reset' }, prevent: false }],
    ['[ lowers the opacity', press('['), { action: { do: 'opacity', step: -1 }, prevent: false }],
    ['] raises it', press(']'), { action: { do: 'opacity', step: 1 }, prevent: false }],
    [
      "a Cyrillic layout's B key",
      press('и', { code: 'KeyB' }),
      { action: { do: 'cycleBlend', step: 1 }, prevent: false },
    ],
    ["arrows are the page's", press('ArrowRight'), null],
    ["T is the page's", press('t'), null],
    ["Enter is the page's", press('Enter'), null],
    ["S is the page's", press('s'), null],
  ])('%s', (_, e, expected) => {
    expect(studioKey(e)).toEqual(expected);
  });

  it('ends the before view only with "\\"', () => {
    expect([
      releasesBefore(press('\\')),
      releasesBefore(press('b')),
      releasesBefore(press('Dead', { code: 'Backslash' })),
    ]).toEqual([true, false, true]);
  });
});
