import { describe, expect, it } from 'vitest';
import { closeInnermost, layer, layerOpen, moveInLayer } from './layers';

const node = {} as HTMLElement;

describe('layers', () => {
  it('closes the innermost open layer first, each once', () => {
    const closed: string[] = [];
    const outer = layer(node, () => closed.push('chip list'));
    layer(node, () => closed.push('context menu'));
    expect(layerOpen()).toBe(true);
    expect(closeInnermost()).toBe(true);
    expect(closed).toEqual(['context menu']);
    expect(closeInnermost()).toBe(true);
    expect(closed).toEqual(['context menu', 'chip list']);
    outer.destroy();
    expect([layerOpen(), closeInnermost()]).toEqual([false, false]);
  });

  it('forgets a layer that went away by itself, and calls the latest close it was given', () => {
    const closed: string[] = [];
    const menu = layer(node, () => closed.push('menu'));
    const list = layer(node, () => closed.push('old list'));
    list.update(() => closed.push('list'));
    menu.destroy();
    closeInnermost();
    list.destroy();
    expect(closed).toEqual(['list']);
    expect(layerOpen()).toBe(false);
  });
});

describe('moving through an open layer', () => {
  // A layer node whose entries record where the focus goes; `disabled` entries are passed by.
  function menu(labels: string[], disabled: string[] = []) {
    const doc = { activeElement: null as unknown };
    const entries = labels.map((label) => ({
      label,
      disabled: disabled.includes(label),
      focus() {
        doc.activeElement = this;
      },
    }));
    const node = { ownerDocument: doc, querySelectorAll: () => entries } as unknown as HTMLElement;
    const focused = () => (doc.activeElement as { label: string } | null)?.label ?? null;
    return { node, focused };
  }

  it('goes to the first or last entry, and round from either end, past the disabled ones', () => {
    const { node, focused } = menu(['Choose files…', 'Gone', 'Choose a folder…'], ['Gone']);
    const open = layer(node, () => {});
    const walk = (...moves: Parameters<typeof moveInLayer>[0][]) => moves.map((to) => (moveInLayer(to), focused()));
    // From outside the layer (the focus still on its opener) Down takes the first entry, Up the last.
    expect(walk('next', 'next', 'next')).toEqual(['Choose files…', 'Choose a folder…', 'Choose files…']);
    expect(walk('previous', 'last', 'first')).toEqual(['Choose a folder…', 'Choose a folder…', 'Choose files…']);
    open.destroy();
  });

  it('moves in the innermost layer only', () => {
    const outer = menu(['Add to collection']);
    const inner = menu(['‹ Back', 'Faves']);
    const a = layer(outer.node, () => {});
    const b = layer(inner.node, () => {});
    moveInLayer('previous');
    expect([outer.focused(), inner.focused()]).toEqual([null, 'Faves']);
    b.destroy();
    a.destroy();
    moveInLayer('next');
    expect(layerOpen()).toBe(false);
  });
});
