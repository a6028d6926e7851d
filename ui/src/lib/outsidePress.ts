// Closes a floating element on any press outside it. The press is seen in the capture phase,
// before the element under the pointer acts on it, so a window-drag region (whose press the
// window move takes over) closes menus too.
export function outsidePress(node: HTMLElement, close: () => void) {
  let current = close;
  const press = (e: MouseEvent) => {
    if (!node.contains(e.target as Node)) current();
  };
  window.addEventListener('mousedown', press, true);
  return {
    update: (next: () => void) => (current = next),
    destroy: () => window.removeEventListener('mousedown', press, true),
  };
}
