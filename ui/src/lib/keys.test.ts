import { describe, expect, it } from 'vitest';
import { keyChar, routeKey, type KeyContext, type KeyPress } from './keys';
import { keyPress as press } from './testing';
const ctx = (over: Partial<KeyContext> = {}): KeyContext => ({ settingsOpen: false, editable: false, studio: null, hasSelection: true, ...over });
const route = (e: KeyPress, c: KeyContext = ctx()) => {
  const r = routeKey(e, c);
  return r.action ? { ...r.action, prevent: r.prevent } : r.prevent ? 'prevented' : null;
};

describe('routeKey', () => {
  it.each<[string, KeyPress, unknown]>([
    ['Ctrl+F focuses the search and selects its text', press('f', { ctrlKey: true }), { do: 'focusSearch', selectText: true, prevent: true }],
    ['Ctrl+comma toggles the settings', press(',', { ctrlKey: true }), { do: 'toggleSettings', prevent: true }],
    ['arrows move, Shift extends', press('ArrowUp', { shiftKey: true }), { do: 'move', step: 'up', extend: true, prevent: true }],
    ['Enter opens the studio', press('Enter'), { do: 'openStudio', prevent: true }],
    ['Space opens the studio', press(' ', { code: 'Space' }), { do: 'openStudio', prevent: true }],
    ['Backspace removes', press('Backspace'), { do: 'remove', prevent: false }],
    ['Delete removes', press('Delete'), { do: 'remove', prevent: false }],
    ['Escape clears the selection', press('Escape'), { do: 'clearSelection', prevent: false }],
    ['slash focuses the search', press('/'), { do: 'focusSearch', selectText: false, prevent: true }],
    ['Ctrl+A selects all', press('a', { ctrlKey: true }), { do: 'selectAll', prevent: true }],
    ['Ctrl+O opens in Photoshop', press('o', { ctrlKey: true }), { do: 'openInPhotoshop', prevent: true }],
    ['Shift+T cycles the theme', press('T', { shiftKey: true }), { do: 'cycleTheme', prevent: false }],
    ['T toggles the test area', press('t'), { do: 'toggleTest', prevent: false }],
    ['S stars', press('s'), { do: 'star', prevent: false }],
    ['Ctrl+T is not a shortcut', press('t', { ctrlKey: true }), null],
    ['Super+T is the desktop\'s', press('t', { metaKey: true }), null],
    ['a Cyrillic layout falls back to the physical key', press('е', { code: 'KeyT' }), { do: 'toggleTest', prevent: false }],
    ['Ctrl+F on a Cyrillic layout', press('а', { code: 'KeyF', ctrlKey: true }), { do: 'focusSearch', selectText: true, prevent: true }],
  ])('%s', (_, e, want) => expect(route(e)).toEqual(want));

  it('ignores the repeats of held action keys but lets arrows repeat', () => {
    expect(route(press('Backspace', { repeat: true }))).toBe(null);
    expect(route(press('t', { repeat: true }))).toBe(null);
    expect(route(press('a', { ctrlKey: true, repeat: true }))).toBe(null);
    expect(route(press('ArrowRight', { repeat: true }))).toEqual({ do: 'move', step: 'right', extend: false, prevent: true });
  });

  it('needs a selection for Backspace, Ctrl+O and S', () => {
    const empty = ctx({ hasSelection: false });
    expect([route(press('Backspace'), empty), route(press('o', { ctrlKey: true }), empty), route(press('s'), empty)]).toEqual([null, null, null]);
  });

  it('leaves keys typed in fields alone, except Ctrl+F, Ctrl+comma and Escape with the settings open', () => {
    const typing = ctx({ editable: true });
    expect(route(press('Backspace'), typing)).toBe(null);
    expect(route(press('a', { ctrlKey: true }), typing)).toBe(null);
    expect(route(press('f', { ctrlKey: true }), typing)).toMatchObject({ do: 'focusSearch' });
    const settings = ctx({ settingsOpen: true, editable: true });
    expect(route(press('Escape'), settings)).toMatchObject({ do: 'closeSettings' });
    expect(route(press(',', { ctrlKey: true }), settings)).toMatchObject({ do: 'toggleSettings' });
    expect(route(press('t'), ctx({ settingsOpen: true }))).toBe(null);
  });

  it('lets the studio take its keys before the page shortcuts', () => {
    const asked: string[] = [];
    const studio = ctx({ studio: () => (asked.push('b'), true) });
    expect(route(press('b'), studio)).toBe(null);
    expect(route(press('t'), ctx({ studio: () => false }))).toMatchObject({ do: 'toggleTest' });
    expect(asked).toEqual(['b']);
  });

  it('reads characters from the physical key only when the layout gives none in ASCII', () => {
    expect([keyChar({ key: 'F', code: 'KeyF' }), keyChar({ key: 'ф', code: 'KeyA' }), keyChar({ key: 'Enter', code: 'Enter' })]).toEqual(['f', 'a', 'Enter']);
    expect(keyChar({ key: 'б', code: 'Comma' })).toBe(',');
  });
});
