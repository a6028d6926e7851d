// The menus and lists that float over the page, in the order they opened. Escape closes the
// innermost one before it does anything else. A floating element joins while it is shown
// (`use:layer={close}`) and leaves when it goes away.
const open: (() => void)[] = [];

export function layer(_node: HTMLElement, close: () => void) {
  const entry = () => current();
  let current = close;
  open.push(entry);
  return {
    update: (next: () => void) => (current = next),
    destroy: () => {
      const i = open.lastIndexOf(entry);
      if (i >= 0) open.splice(i, 1);
    },
  };
}

export const layerOpen = (): boolean => open.length > 0;

// Closes the innermost open layer; false when none is open.
export function closeInnermost(): boolean {
  const close = open.pop();
  close?.();
  return close !== undefined;
}
