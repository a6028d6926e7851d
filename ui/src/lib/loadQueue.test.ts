import { describe, expect, it } from 'vitest';
import { Dropped, LoadQueue } from './loadQueue';

const flush = () => new Promise((r) => setTimeout(r, 0));

describe('LoadQueue', () => {
  // Loads that finish when told to.
  function loads() {
    const started: string[] = [];
    const finish = new Map<string, () => void>();
    const load = (key: string) => () =>
      new Promise<string>((resolve) => {
        started.push(key);
        finish.set(key, () => resolve(key));
      });
    return { started, finish: (key: string) => finish.get(key)!(), load };
  }

  it('runs two at a time, the newest focus first and its own texture before the neighbours', async () => {
    const q = new LoadQueue(2);
    const { started, finish, load } = loads();
    for (const [key, gen, urgent] of [
      ['a', 1, true],
      ['b', 1, false],
      ['c', 1, false],
      ['d', 2, false],
      ['e', 2, true],
    ] as const)
      q.run(key, load(key), gen, urgent).catch(() => {});
    expect(started).toEqual(['a', 'b']);
    finish('a');
    await flush();
    expect(started).toEqual(['a', 'b', 'e']);
    finish('b');
    await flush();
    expect(started).toEqual(['a', 'b', 'e', 'd']);
    expect([q.running, q.waiting]).toEqual([2, 1]);
  });

  it('drops the waiting loads of earlier focuses, and keeps those promoted to the new one', async () => {
    const q = new LoadQueue(1);
    const { started, finish, load } = loads();
    const outcomes: string[] = [];
    for (const key of ['a', 'b', 'c', 'd'])
      q.run(key, load(key), 1).then(
        (v) => outcomes.push(`${v} loaded`),
        (e) => outcomes.push(`${key} ${e instanceof Dropped ? 'dropped' : 'failed'}`),
      );
    q.promote('c', 2, true);
    q.dropBefore(2);
    finish('a');
    await flush();
    expect(started).toEqual(['a', 'c']);
    expect(outcomes.sort()).toEqual(['a loaded', 'b dropped', 'd dropped']);
  });

  it('frees the place of a load that fails or throws', async () => {
    const q = new LoadQueue(1);
    await expect(q.run('x', () => Promise.reject(new Error('gone')), 1)).rejects.toThrow('gone');
    await expect(
      q.run(
        'y',
        () => {
          throw new Error('bad');
        },
        1,
      ),
    ).rejects.toThrow('bad');
    await expect(q.run('z', async () => 'ok', 1)).resolves.toBe('ok');
  });
});
