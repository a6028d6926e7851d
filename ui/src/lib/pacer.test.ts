import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { Pacer } from './pacer';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

it('runs at once, then folds the requests of one interval into one run at its end', () => {
  let runs = 0;
  const pacer = new Pacer(
    () => runs++,
    () => 100,
  );
  pacer.request();
  expect(runs).toBe(1);
  pacer.request();
  pacer.request();
  vi.advanceTimersByTime(99);
  expect(runs).toBe(1);
  vi.advanceTimersByTime(1);
  expect(runs).toBe(2);
  vi.advanceTimersByTime(500);
  expect(runs).toBe(2);
  pacer.request();
  expect(runs).toBe(3);
});
