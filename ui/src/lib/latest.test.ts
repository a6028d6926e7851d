import { describe, expect, it } from 'vitest';
import { Latest } from './latest';

describe('Latest', () => {
  it('lets only the request started last apply, whatever order they finish in', async () => {
    const latest = new Latest();
    const applied: string[] = [];
    const request = async (name: string, ms: number) => {
      const n = latest.start();
      await new Promise((r) => setTimeout(r, ms));
      if (latest.isLatest(n)) applied.push(name);
    };
    await Promise.all([request('first, slow', 20), request('second, quick', 1)]);
    const third = request('third, cancelled', 1);
    latest.cancel();
    await third;
    expect(applied).toEqual(['second, quick']);
  });
});
