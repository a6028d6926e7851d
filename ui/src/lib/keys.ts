// The page's keyboard shortcuts: which action a key press asks for. Ctrl takes the role of the
// command key; Super belongs to the desktop. Letters are compared in lower case and fall back
// to the physical key when the layout gives no ASCII character. Every press counts, the
// repeats of a held key included (a held arrow walks the grid).

export interface KeyPress {
  key: string;
  code: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  repeat: boolean;
}

export type KeyAction =
  | { do: 'focusSearch'; selectText: boolean }
  | { do: 'toggleSettings' }
  | { do: 'closeSettings' }
  | { do: 'move'; step: 'left' | 'right' | 'up' | 'down'; extend: boolean }
  | { do: 'openStudio' }
  | { do: 'remove' }
  | { do: 'clearSelection' }
  | { do: 'closeLayer' }
  | { do: 'moveInLayer'; to: LayerMove }
  | { do: 'selectAll' }
  | { do: 'openInPhotoshop' }
  | { do: 'cycleTheme' }
  | { do: 'toggleTest' }
  | { do: 'star' };

// Where the arrows, Home and End take the focus in an open menu or list.
export type LayerMove = 'next' | 'previous' | 'first' | 'last';

export interface KeyRoute {
  action: KeyAction | null;
  // The key's default action is suppressed.
  prevent: boolean;
}

// Where a key press comes from: a place that takes typing (a text field, a text area, an
// editable element), a select menu, a range slider, another control that acts on its own Enter
// and Space, or the page itself (the grid, or no focused element).
export type KeyTarget = 'text' | 'select' | 'range' | 'control' | 'page';

export interface KeyContext {
  settingsOpen: boolean;
  target: KeyTarget;
  // A menu or list floats over the page: it takes the keys until it closes.
  layerOpen: boolean;
  // Offers the key to the studio (while the test area is shown); true when it took it.
  studio: (() => boolean) | null;
  hasSelection: boolean;
}

const CODE_CHARS: Readonly<Record<string, string>> = {
  Comma: ',',
  Slash: '/',
  Period: '.',
  Backslash: '\\',
  BracketLeft: '[',
  BracketRight: ']',
  Space: ' ',
};

// The key's character in lower case: from `key` when it is ASCII, else from the physical key.
export function keyChar(e: Pick<KeyPress, 'key' | 'code'>): string {
  if (e.key.length === 1 && e.key.charCodeAt(0) < 128) return e.key.toLowerCase();
  if (e.key.length === 1 || e.key === 'Unidentified' || e.key === 'Dead') {
    if (/^Key[A-Z]$/.test(e.code)) return e.code.slice(3).toLowerCase();
    if (/^Digit\d$/.test(e.code)) return e.code.slice(5);
    if (CODE_CHARS[e.code]) return CODE_CHARS[e.code];
  }
  return e.key;
}

const ARROWS: Readonly<Record<string, 'left' | 'right' | 'up' | 'down'>> = {
  ArrowLeft: 'left',
  ArrowRight: 'right',
  ArrowUp: 'up',
  ArrowDown: 'down',
};

const none: KeyRoute = { action: null, prevent: false };
const act = (action: KeyAction, prevent = false): KeyRoute => ({ action, prevent });
const suppressed: KeyRoute = { action: null, prevent: true };

// The keys a range slider uses itself.
const RANGE_KEYS = new Set(['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'Home', 'End', 'PageUp', 'PageDown']);

const LAYER_MOVES: Readonly<Record<string, LayerMove>> = {
  ArrowDown: 'next',
  ArrowUp: 'previous',
  Home: 'first',
  End: 'last',
};

export function routeKey(e: KeyPress, ctx: KeyContext): KeyRoute {
  const ch = keyChar(e);
  const ctrl = e.ctrlKey;
  const plain = !e.ctrlKey && !e.metaKey;
  const activates = e.key === 'Enter' || ch === ' ';
  // While the settings are open the page behind them takes no keys but Ctrl+F (which goes to
  // the search box), Ctrl+comma and Escape (which close them).
  if (ctrl && ch === 'f') return act({ do: 'focusSearch', selectText: true }, true);
  if (ctrl && ch === ',') return act({ do: 'toggleSettings' }, true);
  if (e.key === 'Escape' && ctx.settingsOpen) return act({ do: 'closeSettings' });
  if (ctx.settingsOpen) return none;
  const onControl = ctx.target === 'control' && plain && !e.altKey;
  if (ctx.layerOpen) return layerKey(e, activates, onControl);
  if (ctx.target === 'text' || ctx.target === 'select') return none;
  if (ctx.target === 'range' && RANGE_KEYS.has(e.key)) return none;
  if (onControl && activates) return none;
  if (ctx.studio?.()) return none;
  const arrow = ARROWS[e.key];
  if (arrow) return act({ do: 'move', step: arrow, extend: e.shiftKey }, true);
  if (activates) return act({ do: 'openStudio' }, true);
  if (e.key === 'Backspace' || e.key === 'Delete') return ctx.hasSelection ? act({ do: 'remove' }) : none;
  if (e.key === 'Escape') return act({ do: 'clearSelection' });
  if (ch === '/' && plain) return act({ do: 'focusSearch', selectText: false }, true);
  if (ctrl && ch === 'a') return act({ do: 'selectAll' }, true);
  if (ctrl && ch === 'o') return ctx.hasSelection ? act({ do: 'openInPhotoshop' }, true) : none;
  if (plain && ch === 't') return act({ do: e.shiftKey ? 'cycleTheme' : 'toggleTest' });
  if (plain && ch === 's' && ctx.hasSelection) return act({ do: 'star' });
  return none;
}

// A key while a menu or list is open: it stays there. Escape closes it, the arrows, Home and
// End move through its entries, Enter and Space work the focused control (an entry, or the
// button that opened it); the page's shortcuts wait, and the keys that would move or scroll
// the page behind it do nothing.
function layerKey(e: KeyPress, activates: boolean, onControl: boolean): KeyRoute {
  if (e.key === 'Escape') return act({ do: 'closeLayer' });
  const to = LAYER_MOVES[e.key];
  if (to) return act({ do: 'moveInLayer', to }, true);
  if (activates) return onControl ? none : suppressed;
  return RANGE_KEYS.has(e.key) ? suppressed : none;
}

// What a focused element is, as far as keys go. Read from its tag, type, role and editability,
// so plain records serve as well as elements.
export interface KeyElement {
  tagName: string;
  type?: string;
  isContentEditable?: boolean;
  getAttribute(name: string): string | null;
}

// Roles whose elements act on their own Enter and Space.
const CONTROL_ROLES = new Set([
  'button',
  'link',
  'checkbox',
  'radio',
  'switch',
  'menuitem',
  'menuitemcheckbox',
  'menuitemradio',
  'option',
  'tab',
  'treeitem',
  'row',
  'gridcell',
]);
const BUTTON_INPUTS = new Set(['checkbox', 'radio', 'button', 'submit', 'reset', 'file', 'color', 'image']);

export function keyTarget(el: KeyElement | null): KeyTarget {
  if (!el || typeof el.tagName !== 'string') return 'page';
  const tag = el.tagName.toUpperCase();
  if (el.isContentEditable || tag === 'TEXTAREA') return 'text';
  if (tag === 'SELECT') return 'select';
  if (tag === 'INPUT') {
    const type = (el.type ?? 'text').toLowerCase();
    return type === 'range' ? 'range' : BUTTON_INPUTS.has(type) ? 'control' : 'text';
  }
  const role = el.getAttribute('role');
  if (role && CONTROL_ROLES.has(role)) return 'control';
  if (tag === 'BUTTON' || tag === 'SUMMARY' || (tag === 'A' && el.getAttribute('href') !== null)) return 'control';
  return 'page';
}

// Whether a press comes from a place that takes typing (which keeps the web view's own menu).
export function isEditable(target: EventTarget | null): boolean {
  const kind = keyTarget(asKeyElement(target));
  return kind === 'text' || kind === 'select';
}

export function asKeyElement(target: EventTarget | null): KeyElement | null {
  return target instanceof Element ? (target as Element & KeyElement) : null;
}
