// The three interface themes and switching between them.
import { currentWindow } from './shell';

export interface Theme {
  id: 'slab' | 'graycard' | 'chalk';
  name: string;
  tagline: string;
  dark: boolean;
}

export const themes: Theme[] = [
  { id: 'slab', name: 'Slab', tagline: 'Dark concrete. Textures pop.', dark: true },
  { id: 'graycard', name: 'Gray Card', tagline: '18% gray. Judge tone true.', dark: false },
  { id: 'chalk', name: 'Chalk', tagline: 'Daylight, white walls.', dark: false },
];

// The theme with that id; slab for any other value.
export function findTheme(id: string | null | undefined): Theme {
  return themes.find((t) => t.id === id) ?? themes[0];
}

export interface ThemeTarget {
  setAttribute(name: string, value: string): void;
  removeAttribute(name: string): void;
}

// Sets data-theme on the root element (none for slab) and asks the window for the matching
// dark or light appearance; a failure of that request is ignored.
export function applyTheme(
  id: string | null | undefined,
  root: ThemeTarget = document.documentElement,
  setWindowTheme: (theme: 'dark' | 'light') => Promise<void> = (t) => currentWindow.setTheme(t),
): Theme {
  const theme = findTheme(id);
  if (theme.id === 'slab') root.removeAttribute('data-theme');
  else root.setAttribute('data-theme', theme.id);
  try {
    setWindowTheme(theme.dark ? 'dark' : 'light').catch(() => {});
  } catch {
    // the window keeps its appearance
  }
  return theme;
}
