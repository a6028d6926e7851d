// Window-drag regions: a primary press on the region itself, or on a part of it marked
// `data-drag-region` (a title, a spacer), moves the window. Presses on its buttons and fields
// do not.
import { currentWindow } from './shell';

export function dragRegion(node: HTMLElement) {
  const press = (e: MouseEvent) => {
    if (e.button !== 0 || e.detail > 1) return;
    const target = e.target as Element;
    if (target !== node && !target.hasAttribute('data-drag-region')) return;
    try {
      currentWindow.startDragging().catch(() => {});
    } catch {
      // no shell: nothing to move
    }
  };
  node.addEventListener('mousedown', press);
  return { destroy: () => node.removeEventListener('mousedown', press) };
}
