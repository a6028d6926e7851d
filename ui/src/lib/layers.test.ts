import { describe, expect, it } from 'vitest';
import { closeInnermost, layer, layerOpen } from './layers';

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
