// The page's side of the desktop shell: commands, events, the window, dialogs and the opener,
// all through the bridge object the shell puts into the page (window.__SOLVANE__).

export interface ShellBridge {
  invoke(cmd: string, args?: unknown, onPart?: (part: unknown[]) => void): Promise<unknown>;
  listen(event: string, handler: (e: { event: string; payload: unknown }) => void): Promise<number>;
  unlisten(event: string, id: number): Promise<void>;
  convertFileSrc(path: string): string;
}

const WINDOW = 'main';

function bridge(): ShellBridge {
  const b = (globalThis as { __SOLVANE__?: ShellBridge }).__SOLVANE__;
  if (!b) throw new Error('The desktop shell is not available');
  return b;
}

// Invokes a command; rejects with the command's error text. A large array reply is also
// handed to `onPart` part by part, in order, as it arrives.
export function invoke<T>(cmd: string, args?: Record<string, unknown>, onPart?: (part: T) => void): Promise<T> {
  return bridge().invoke(cmd, args ?? {}, onPart as ((part: unknown[]) => void) | undefined) as Promise<T>;
}

// Subscribes to a named event; resolves to the function that ends the subscription.
export async function listen<T>(event: string, handler: (payload: T) => void): Promise<() => void> {
  const b = bridge();
  const id = await b.listen(event, (e) => handler(e.payload as T));
  return () => {
    void b.unlisten(event, id).catch(() => {});
  };
}

// The asset-protocol URL of a file path (only cache files are served).
export function convertFileSrc(path: string): string {
  return bridge().convertFileSrc(path);
}

export const currentWindow = {
  setTheme(theme: 'dark' | 'light' | null): Promise<void> {
    return invoke('plugin:window|set_theme', { label: WINDOW, theme });
  },
  startDragging(): Promise<void> {
    return invoke('plugin:window|start_dragging', { label: WINDOW });
  },
};

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenOptions {
  title?: string;
  multiple?: boolean;
  directory?: boolean;
  filters?: DialogFilter[];
  defaultPath?: string;
}

// A path, a list of paths (multiple) or null when cancelled. Chosen names that are not valid
// UTF-8 cannot be used: when none is usable the call rejects naming them; otherwise they are
// left out and `onDialogSkipped` hears which.
export function open(options: OpenOptions = {}): Promise<string | string[] | null> {
  return invoke('plugin:dialog|open', { label: WINDOW, ...options });
}

// The message naming the chosen files a dialog left out of its answer (shown before the
// answer arrives).
export function onDialogSkipped(handler: (message: string) => void): Promise<() => void> {
  return listen<string>('dialog-skipped', handler);
}

export function save(
  options: { title?: string; defaultPath?: string; filters?: DialogFilter[] } = {},
): Promise<string | null> {
  return invoke('plugin:dialog|save', { label: WINDOW, ...options });
}

// The system's message dialog; with OK and Cancel it resolves true only for OK.
export function message(
  text: string,
  options: { title?: string; kind?: 'info' | 'warning' | 'error'; okCancel?: boolean } = {},
): Promise<boolean> {
  return invoke('plugin:dialog|message', {
    label: WINDOW,
    message: text,
    title: options.title,
    kind: options.kind ?? 'info',
    buttons: options.okCancel ? 'okCancel' : 'ok',
  });
}

export function confirm(title: string, question: string): Promise<boolean> {
  return message(question, { title, kind: 'warning', okCancel: true });
}

export function revealItemInDir(paths: string[]): Promise<void> {
  return invoke('plugin:opener|reveal_item_in_dir', { label: WINDOW, paths });
}

export interface FileDrag {
  type: 'enter' | 'over' | 'drop' | 'leave';
  paths?: string[];
  position?: { x: number; y: number }; // device pixels
}

// Files dragged from the desktop over the window.
export function onFileDrag(handler: (drag: FileDrag) => void): Promise<() => void> {
  return listen<FileDrag>('file-drag', handler);
}

// A device-pixel position in page coordinates.
export function pagePosition(p: { x: number; y: number }, ratio: number): { x: number; y: number } {
  const r = ratio > 0 ? ratio : 1;
  return { x: p.x / r, y: p.y / r };
}
