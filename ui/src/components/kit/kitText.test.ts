import { describe, expect, it } from 'vitest';
import { KitText } from './kitText.svelte';

describe('a kit header field', () => {
  it('shows the stored text, a rename made elsewhere included, and stores nothing when left untouched', async () => {
    let stored = 'Grunge';
    const name = new KitText(() => stored);
    const saved: string[] = [];
    stored = 'Dust';
    expect(name.value).toBe('Dust');
    await name.commit((text) => (saved.push(text), Promise.resolve(true)));
    expect(saved).toEqual([]);
  });

  it('keeps a typed text until it is stored, and keeps it when storing fails', async () => {
    let stored = 'Grunge';
    const name = new KitText(() => stored);
    name.input('Dusty');
    expect(name.value).toBe('Dusty');
    await name.commit(async () => false);
    expect(name.value).toBe('Dusty');
    await name.commit(async (text) => ((stored = text), true));
    stored = 'Renamed in the sidebar';
    expect(name.value).toBe('Renamed in the sidebar');
    // A text that needs no storing (blank, or the stored one) gives the stored text back.
    name.input('   ');
    await name.commit(() => null);
    expect(name.value).toBe('Renamed in the sidebar');
  });

  it('drops what was typed when it starts over, also while a store is running', async () => {
    const name = new KitText(() => 'Grunge');
    name.input('Dusty');
    name.reset();
    expect(name.value).toBe('Grunge');
    name.input('Rust');
    let finish!: (ok: boolean) => void;
    const storing = name.commit(() => new Promise((r) => (finish = r)));
    name.reset();
    name.input('Paper');
    finish(true);
    await storing;
    expect(name.value).toBe('Paper');
  });
});
