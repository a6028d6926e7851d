// The menus and lists that float over the page, in the order they opened. While one is open it
// keeps the keys: Escape closes the innermost one before anything else happens, the arrows,
// Home and End move the focus through its entries. A floating element joins while it is shown
// (`use:layer={close}`) and leaves when it goes away. It remembers the element that had the
// focus when it opened (its opener): the focus moving anywhere but the layer and its opener
// closes it, and when it goes away holding the focus, the focus goes back to the opener.
import type { LayerMove } from './keys';
import { nextInCycle } from './focus';

interface Layer {
  node: HTMLElement;
  close: () => void;
  opener: Element | null;
}

const open: Layer[] = [];

// The entries the keys move through: menu items that can be chosen.
const ENTRIES = '[role="menuitem"], [role="menuitemcheckbox"], [role="menuitemradio"]';

export function layer(node: HTMLElement, close: () => void) {
  const doc = globalThis.document as Document | undefined;
  const entry: Layer = { node, close, opener: doc?.activeElement ?? null };
  open.push(entry);
  const focusin = (e: FocusEvent) => {
    const to = e.target as Node | null;
    if (to && !node.contains(to) && !entry.opener?.contains(to)) entry.close();
  };
  doc?.addEventListener('focusin', focusin);
  return {
    update: (next: () => void) => (entry.close = next),
    destroy: () => {
      const i = open.lastIndexOf(entry);
      if (i >= 0) open.splice(i, 1);
      doc?.removeEventListener('focusin', focusin);
      // The focus was in the layer (gone with it, or still inside): back to the opener.
      const now = doc?.activeElement;
      if (doc && (!now || now === doc.body || node.contains(now))) focusOpener(entry);
    },
  };
}

function focusOpener(entry: Layer): void {
  const opener = entry.opener as HTMLElement | null;
  if (opener && opener !== opener.ownerDocument.body && opener.isConnected) opener.focus({ preventScroll: true });
}

export const layerOpen = (): boolean => open.length > 0;

// Closes the innermost open layer; false when none is open.
export function closeInnermost(): boolean {
  const entry = open.pop();
  entry?.close();
  return entry !== undefined;
}

// Moves the focus through the innermost layer's entries: the next or previous one (going round
// at either end; the first or last when the focus is not on an entry), or the first or last.
export function moveInLayer(to: LayerMove): void {
  const entry = open.at(-1);
  if (!entry) return;
  const entries = [...entry.node.querySelectorAll<HTMLElement>(ENTRIES)].filter(
    (el) => !(el as HTMLButtonElement).disabled,
  );
  const active = entries.find((el) => el === entry.node.ownerDocument.activeElement) ?? null;
  const target =
    to === 'first' ? entries[0] : to === 'last' ? entries.at(-1) : nextInCycle(entries, active, to === 'previous');
  target?.focus();
}
