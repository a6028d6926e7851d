import { describe, expect, it } from 'vitest';
import { keyChar, keyTarget, routeKey, type KeyContext, type KeyElement, type KeyPress } from './keys';
import { keyPress as press } from './testing';
const ctx = (over: Partial<KeyContext> = {}): KeyContext => ({
  settingsOpen: false,
  target: 'page',
  layerOpen: false,
  studio: null,
  hasSelection: true,
  ...over,
});
const route = (e: KeyPress, c: KeyContext = ctx()) => {
  const r = routeKey(e, c);
  return r.action ? { ...r.action, prevent: r.prevent } : r.prevent ? 'prevented' : null;
};

describe('routeKey', () => {
  it.each<[string, KeyPress, unknown]>([
    [
      'Ctrl+F focuses the search and selects its text',
      press('f', { ctrlKey: true }),
      { do: 'focusSearch', selectText: true, prevent: true },
    ],
    ['Ctrl+comma toggles the settings', press(',', { ctrlKey: true }), { do: 'toggleSettings', prevent: true }],
    [
      'arrows move, Shift extends',
      press('ArrowUp', { shiftKey: true }),
      { do: 'move', step: 'up', extend: true, prevent: true },
    ],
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
    ["Super+T is the desktop's", press('t', { metaKey: true }), null],
    [
      'a Cyrillic layout falls back to the physical key',
      press('е', { code: 'KeyT' }),
      { do: 'toggleTest', prevent: false },
    ],
    [
      'Ctrl+F on a Cyrillic layout',
      press('а', { code: 'KeyF', ctrlKey: true }),
      { do: 'focusSearch', selectText: true, prevent: true },
    ],
  ])('%s', (_, e, want) => expect(route(e)).toEqual(want));

  it('acts on every press, the repeats of a held key included', () => {
    for (const [key, want] of [
      [press('ArrowRight', { repeat: true }), { do: 'move', step: 'right', extend: false, prevent: true }],
      [press('Backspace', { repeat: true }), { do: 'remove', prevent: false }],
      [press('t', { repeat: true }), { do: 'toggleTest', prevent: false }],
      [press('s', { repeat: true }), { do: 'star', prevent: false }],
      [press('a', { ctrlKey: true, repeat: true }), { do: 'selectAll', prevent: true }],
      [press('Escape', { repeat: true }), { do: 'clearSelection', prevent: false }],
      [press(',', { ctrlKey: true, repeat: true }), { do: 'toggleSettings', prevent: true }],
    ] as const)
      expect(route(key)).toEqual(want);
    expect(route(press('Escape', { repeat: true }), ctx({ layerOpen: true }))).toEqual({
      do: 'closeLayer',
      prevent: false,
    });
  });

  it('needs a selection for Backspace, Ctrl+O and S', () => {
    const empty = ctx({ hasSelection: false });
    expect([
      route(press('Backspace'), empty),
      route(press('o', { ctrlKey: true }), empty),
      route(press('s'), empty),
    ]).toEqual([null, null, null]);
  });

  it('leaves keys typed in fields alone, except Ctrl+F, Ctrl+comma and Escape with the settings open', () => {
    const typing = ctx({ target: 'text' });
    expect(route(press('Backspace'), typing)).toBe(null);
    expect(route(press('a', { ctrlKey: true }), typing)).toBe(null);
    expect(route(press('f', { ctrlKey: true }), typing)).toMatchObject({ do: 'focusSearch' });
    const settings = ctx({ settingsOpen: true, target: 'text' });
    expect(route(press('Escape'), settings)).toMatchObject({ do: 'closeSettings' });
    expect(route(press(',', { ctrlKey: true }), settings)).toMatchObject({ do: 'toggleSettings' });
    expect(route(press('t'), ctx({ settingsOpen: true }))).toBe(null);
  });

  it('leaves Enter and Space to a focused control and routes its other keys', () => {
    const control = ctx({ target: 'control' });
    for (const key of [press('Enter'), press(' ', { code: 'Space' })]) {
      expect(route(key, control)).toBe(null);
      expect(routeKey(key, control).prevent).toBe(false);
    }
    expect(route(press('ArrowDown'), control)).toMatchObject({ do: 'move', step: 'down' });
    expect(route(press('t'), control)).toMatchObject({ do: 'toggleTest' });
    expect(route(press('Escape'), control)).toMatchObject({ do: 'clearSelection' });
    // Ctrl+Enter is no activation: the studio is offered it.
    expect(route(press('Enter', { ctrlKey: true }), ctx({ target: 'control', studio: () => true }))).toBe(null);
    expect(route(press('Enter', { ctrlKey: true }), control)).toMatchObject({ do: 'openStudio' });
  });

  it('leaves a range slider the keys it uses and routes the others', () => {
    const range = ctx({ target: 'range' });
    for (const key of ['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'Home', 'End', 'PageUp', 'PageDown'])
      expect(routeKey(press(key, { repeat: true }), range)).toEqual({ action: null, prevent: false });
    expect([route(press('t'), range), route(press('s'), range), route(press('T', { shiftKey: true }), range)]).toEqual([
      { do: 'toggleTest', prevent: false },
      { do: 'star', prevent: false },
      { do: 'cycleTheme', prevent: false },
    ]);
    // Escape clears the selection as anywhere on the page; the focus stays.
    expect(route(press('Escape'), range)).toEqual({ do: 'clearSelection', prevent: false });
    const asked: string[] = [];
    expect(route(press('b'), ctx({ target: 'range', studio: () => (asked.push('b'), true) }))).toBe(null);
    expect(route(press('ArrowLeft'), ctx({ target: 'range', studio: () => (asked.push('left'), true) }))).toBe(null);
    expect(asked).toEqual(['b']);
  });

  it('leaves a select menu every key, Escape included', () => {
    const select = ctx({ target: 'select' });
    for (const key of [
      press('ArrowDown'),
      press('Home'),
      press('Enter'),
      press('t'),
      press('a', { ctrlKey: true }),
      press('Escape'),
    ])
      expect(routeKey(key, select)).toEqual({ action: null, prevent: false });
    // Ctrl+F still finds the search box.
    expect(route(press('f', { ctrlKey: true }), select)).toMatchObject({ do: 'focusSearch' });
  });

  it('keeps the keys in an open menu or list until it closes', () => {
    const asked: string[] = [];
    const studio = () => (asked.push('studio'), true);
    const layer = (target: KeyContext['target'] = 'page') => ctx({ layerOpen: true, target, studio });
    expect(route(press('Escape'), layer())).toEqual({ do: 'closeLayer', prevent: false });
    expect(route(press('Escape'), layer('control'))).toMatchObject({ do: 'closeLayer' });
    for (const [key, to] of [
      ['ArrowDown', 'next'],
      ['ArrowUp', 'previous'],
      ['Home', 'first'],
      ['End', 'last'],
    ] as const) {
      expect(route(press(key), layer('control'))).toEqual({ do: 'moveInLayer', to, prevent: true });
      expect(route(press(key, { repeat: true }), layer())).toEqual({ do: 'moveInLayer', to, prevent: true });
    }
    // Enter and Space work the focused entry (or the button that opened the list) and nothing else.
    expect(routeKey(press('Enter'), layer('control'))).toEqual({ action: null, prevent: false });
    expect(routeKey(press(' ', { code: 'Space' }), layer('control'))).toEqual({ action: null, prevent: false });
    expect(route(press('Enter'), layer())).toBe('prevented');
    // The keys that would move the grid or scroll the page behind it do nothing.
    for (const key of ['ArrowLeft', 'ArrowRight', 'PageDown']) expect(route(press(key), layer())).toBe('prevented');
    // The page's shortcuts and the studio's keys wait.
    for (const key of [press('t'), press('s'), press('b'), press('Backspace'), press('a', { ctrlKey: true })])
      expect(route(key, layer())).toBe(null);
    expect(asked).toEqual([]);
    // The settings close first; a menu behind them stays.
    expect(route(press('Escape'), ctx({ layerOpen: true, settingsOpen: true }))).toMatchObject({ do: 'closeSettings' });
  });

  it('keeps every page key but Ctrl+F, Ctrl+comma and Escape from acting behind the settings', () => {
    const settings = ctx({ settingsOpen: true });
    expect(route(press('f', { ctrlKey: true }), settings)).toMatchObject({ do: 'focusSearch', selectText: true });
    for (const key of [
      press('/'),
      press('a', { ctrlKey: true }),
      press('ArrowDown'),
      press('Enter'),
      press('s'),
      press('Backspace'),
    ])
      expect(route(key, settings)).toBe(null);
  });

  it('lets the studio take its keys before the page shortcuts', () => {
    const asked: string[] = [];
    const studio = ctx({ studio: () => (asked.push('b'), true) });
    expect(route(press('b'), studio)).toBe(null);
    expect(route(press('t'), ctx({ studio: () => false }))).toMatchObject({ do: 'toggleTest' });
    expect(asked).toEqual(['b']);
  });

  it('reads characters from the physical key only when the layout gives none in ASCII', () => {
    expect([
      keyChar({ key: 'F', code: 'KeyF' }),
      keyChar({ key: 'ф', code: 'KeyA' }),
      keyChar({ key: 'Enter', code: 'Enter' }),
    ]).toEqual(['f', 'a', 'Enter']);
    expect(keyChar({ key: 'б', code: 'Comma' })).toBe(',');
  });
});

describe('keyTarget', () => {
  const el = (tagName: string, attrs: Record<string, string> = {}, extra: Partial<KeyElement> = {}): KeyElement => ({
    tagName,
    getAttribute: (name) => attrs[name] ?? null,
    ...extra,
  });
  it.each<[string, KeyElement | null, string]>([
    ['nothing focused', null, 'page'],
    ['the body', el('BODY'), 'page'],
    ['the grid', el('DIV', { role: 'grid' }), 'page'],
    ['a text field', el('INPUT', {}, { type: 'text' }), 'text'],
    ['a search field', el('INPUT', {}, { type: 'search' }), 'text'],
    ['a text area', el('TEXTAREA'), 'text'],
    ['a select menu', el('SELECT'), 'select'],
    ['an editable element', el('DIV', {}, { isContentEditable: true }), 'text'],
    ['a range slider', el('INPUT', {}, { type: 'range' }), 'range'],
    ['a button', el('BUTTON'), 'control'],
    ['a checkbox', el('INPUT', {}, { type: 'checkbox' }), 'control'],
    ['a radio button', el('INPUT', {}, { type: 'radio' }), 'control'],
    ['a link', el('A', { href: '#' }), 'control'],
    ['an anchor without a link', el('A'), 'page'],
    ['a summary', el('SUMMARY'), 'control'],
    ['a menu item', el('DIV', { role: 'menuitem' }), 'control'],
    ['a row with a role', el('DIV', { role: 'row' }), 'control'],
    ['an option', el('LI', { role: 'option' }), 'control'],
  ])('%s', (_, target, want) => expect(keyTarget(target)).toBe(want));
});
