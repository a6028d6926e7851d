// The toast on screen and the way every command reports its failure.
import type { Done } from './deps';

export interface Toast {
  text: string;
  kind: 'info' | 'error';
  id: number;
  stays?: boolean; // shown until the window closes
}

// The start of the back end's message about a damaged library file: from then on every change
// fails, so the message stays on screen, above any later toast.
const DAMAGED_LIBRARY = 'The library file is damaged';

const TOAST_MS = { info: 2600, error: 6000 } as const;

export function errorText(e: unknown): string {
  return typeof e === 'string' ? e : e instanceof Error ? e.message : String(e);
}

export class Toasts {
  toast = $state.raw<Toast | null>(null);
  #toastSeq = 0;

  notify(text: string, kind: 'info' | 'error' = 'info'): void {
    if (this.toast?.stays) return;
    const id = ++this.#toastSeq;
    const stays = kind === 'error' && text.includes(DAMAGED_LIBRARY);
    this.toast = { text, kind, id, stays };
    if (stays) return;
    setTimeout(() => {
      if (this.toast?.id === id) this.toast = null;
    }, TOAST_MS[kind]);
  }

  // Awaits a command; on failure shows its error text and yields undefined.
  async run<T>(call: Promise<T> | (() => Promise<T>)): Promise<Done<T>> {
    try {
      return { value: await (typeof call === 'function' ? call() : call) };
    } catch (e) {
      this.notify(errorText(e), 'error');
      return undefined;
    }
  }
}
