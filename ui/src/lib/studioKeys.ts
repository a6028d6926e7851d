// The test studio's keys, offered every page key before the library's shortcuts while the test
// area is shown. Ctrl takes the role of the command key; Super is the desktop's. A held key acts
// on each of its repeats; holding "\" shows the test image alone until the key goes up.
import { keyChar, type KeyPress } from './keys';

export type StudioAction =
  | { do: 'export' }
  | { do: 'send' }
  | { do: 'holdBefore' }
  | { do: 'cycleBlend'; step: 1 | -1 }
  | { do: 'autoBlend' }
  | { do: 'split' }
  | { do: 'invert' }
  | { do: 'mono' }
  | { do: 'reset' }
  | { do: 'opacity'; step: 1 | -1 };

export interface StudioKey {
  action: StudioAction;
  // The key's default action is suppressed.
  prevent: boolean;
}

// The studio's answer to a key press: what it does, or null when it leaves the key to the page.
export function studioKey(e: KeyPress): StudioKey | null {
  const ch = keyChar(e);
  if (e.metaKey) return null;
  if (e.ctrlKey) {
    const action: StudioAction | null = ch === 's' ? { do: 'export' } : e.key === 'Enter' ? { do: 'send' } : null;
    return action && { action, prevent: true };
  }
  if (ch === '\\') return { action: { do: 'holdBefore' }, prevent: true };
  const action = plainKey(ch, e.shiftKey);
  return action && { action, prevent: false };
}

function plainKey(ch: string, shift: boolean): StudioAction | null {
  switch (ch) {
    case 'b':
      return { do: 'cycleBlend', step: shift ? -1 : 1 };
    case '0':
      return { do: 'autoBlend' };
    case 'c':
      return { do: 'split' };
    case 'i':
      return { do: 'invert' };
    case 'd':
      return { do: 'mono' };
    case 'r':
      return { do: 'reset' };
    case '[':
      return { do: 'opacity', step: -1 };
    case ']':
      return { do: 'opacity', step: 1 };
    default:
      return null;
  }
}

// Whether a released key ends the before view.
export const releasesBefore = (e: Pick<KeyPress, 'key' | 'code'>): boolean => keyChar(e) === '\\';
