// The page's keyboard shortcuts: which action a key press asks for. Ctrl takes the role of the
// command key; Super belongs to the desktop. Letters are compared in lower case and fall back
// to the physical key when the layout gives no ASCII character. Action keys ignore the
// repeats of a held key; only the arrows repeat.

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
  | { do: 'selectAll' }
  | { do: 'openInPhotoshop' }
  | { do: 'cycleTheme' }
  | { do: 'toggleTest' }
  | { do: 'star' };

export interface KeyRoute {
  action: KeyAction | null;
  // The key's default action is suppressed.
  prevent: boolean;
}

export interface KeyContext {
  settingsOpen: boolean;
  // The key comes from a text field, a text area, a select menu or an editable element.
  editable: boolean;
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

export function routeKey(e: KeyPress, ctx: KeyContext): KeyRoute {
  const ch = keyChar(e);
  const ctrl = e.ctrlKey;
  const plain = !e.ctrlKey && !e.metaKey;
  if (ctrl && ch === 'f') return e.repeat ? { action: null, prevent: true } : act({ do: 'focusSearch', selectText: true }, true);
  if (ctrl && ch === ',') return e.repeat ? { action: null, prevent: true } : act({ do: 'toggleSettings' }, true);
  if (e.key === 'Escape' && ctx.settingsOpen) return e.repeat ? none : act({ do: 'closeSettings' });
  if (ctx.editable || ctx.settingsOpen) return none;
  if (ctx.studio?.()) return none;
  const arrow = ARROWS[e.key];
  if (arrow) return act({ do: 'move', step: arrow, extend: e.shiftKey }, true);
  if (e.repeat) return none;
  if (e.key === 'Enter' || ch === ' ') return act({ do: 'openStudio' }, true);
  if (e.key === 'Backspace' || e.key === 'Delete') return ctx.hasSelection ? act({ do: 'remove' }) : none;
  if (e.key === 'Escape') return act({ do: 'clearSelection' });
  if (ch === '/' && plain) return act({ do: 'focusSearch', selectText: false }, true);
  if (ctrl && ch === 'a') return act({ do: 'selectAll' }, true);
  if (ctrl && ch === 'o') return ctx.hasSelection ? act({ do: 'openInPhotoshop' }, true) : none;
  if (plain && ch === 't') return act({ do: e.shiftKey ? 'cycleTheme' : 'toggleTest' });
  if (plain && ch === 's' && ctx.hasSelection) return act({ do: 'star' });
  return none;
}

// Whether a key press comes from a place that takes typing.
export function isEditable(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable) return true;
  if (target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement) return true;
  if (target instanceof HTMLInputElement) return !['checkbox', 'radio', 'button', 'submit', 'reset'].includes(target.type);
  return false;
}
