// Moving the keyboard focus: a modal keeps Tab inside itself and gives the focus back where it
// was when it goes away; a finished choice hands the keys back to the grid.

// The element Tab moves to from `current` in `order`, going round at either end; the first
// (or last, going back) when the focus is elsewhere.
export function nextInCycle<T>(order: readonly T[], current: T | null, back: boolean): T | undefined {
  if (!order.length) return undefined;
  const i = current === null ? -1 : order.indexOf(current);
  if (i < 0) return back ? order[order.length - 1] : order[0];
  return order[(i + (back ? -1 : 1) + order.length) % order.length];
}

const TABBABLE = 'button, [href], input, select, textarea, summary, [tabindex]';

function tabbables(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(TABBABLE)].filter(
    (el) => el.tabIndex >= 0 && !(el as HTMLButtonElement).disabled && el.getClientRects().length > 0,
  );
}

// Keeps Tab and Shift+Tab among the element's controls while it is shown, with the focus on
// the element itself at first (Tab goes on to its first control), and puts the focus back on the element that had it before once it goes away.
export function trapFocus(node: HTMLElement) {
  const before = document.activeElement;
  node.focus({ preventScroll: true });
  const key = (e: KeyboardEvent) => {
    if (e.key !== 'Tab' || e.ctrlKey || e.altKey || e.metaKey) return;
    e.preventDefault();
    const active = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    nextInCycle(tabbables(node), active, e.shiftKey)?.focus();
  };
  window.addEventListener('keydown', key, true);
  return {
    destroy() {
      window.removeEventListener('keydown', key, true);
      if (before instanceof HTMLElement && before !== document.body && before.isConnected)
        before.focus({ preventScroll: true });
      else if (node.contains(document.activeElement)) (document.activeElement as HTMLElement).blur();
    },
  };
}

// Hands the keys back to the grid (or to the page when no grid is shown), so that the arrows
// move through the textures again.
// The page's Ctrl+F and "/": the keys go to the search box, its text selected if asked.
export function focusSearch(selectText: boolean): void {
  const input = document.getElementById('search');
  if (!(input instanceof HTMLInputElement)) return;
  input.focus();
  if (selectText) input.select();
}

export function focusGrid(): void {
  const grid = document.querySelector<HTMLElement>('[role="grid"]');
  if (grid) grid.focus({ preventScroll: true });
  else if (document.activeElement instanceof HTMLElement) document.activeElement.blur();
}
