// Preview loads, at most a few at a time. Each load belongs to a focus (its generation, rising
// with every focus change); waiting loads start newest focus first, the focused texture's own
// load before its neighbours', then in the order asked. While an arrow key is held the focus
// moves faster than previews load: `dropBefore` rejects the waiting loads of earlier focuses,
// so only the current neighbourhood is read.

export class Dropped extends Error {
  constructor() {
    super('The load was dropped');
  }
}

interface Job {
  key: string;
  generation: number;
  urgent: boolean;
  seq: number;
  start: () => void;
  drop: () => void;
}

export class LoadQueue {
  readonly #waiting: Job[] = [];
  #running = 0;
  #seq = 0;

  constructor(readonly limit = 2) {}

  // Runs `load` when a place is free; `key` names it for `promote`.
  run<T>(key: string, load: () => Promise<T>, generation: number, urgent = false): Promise<T> {
    return new Promise<T>((resolve, reject) => {
      const job: Job = {
        key,
        generation,
        urgent,
        seq: this.#seq++,
        start: () => {
          this.#running++;
          let done: Promise<T>;
          try {
            done = load();
          } catch (e) {
            done = Promise.reject(e);
          }
          done.then(resolve, reject).finally(() => {
            this.#running--;
            this.#next();
          });
        },
        drop: () => reject(new Dropped()),
      };
      this.#waiting.push(job);
      this.#next();
    });
  }

  // A waiting load of `key` now belongs to `generation` (and is urgent when asked so).
  promote(key: string, generation: number, urgent = false): void {
    for (const job of this.#waiting) {
      if (job.key !== key) continue;
      if (job.generation < generation) {
        job.generation = generation;
        job.urgent = urgent;
      } else if (job.generation === generation) {
        job.urgent ||= urgent;
      }
    }
  }

  // Rejects every waiting load of a generation before `generation`.
  dropBefore(generation: number): void {
    for (let i = this.#waiting.length - 1; i >= 0; i--) {
      const job = this.#waiting[i];
      if (job.generation >= generation) continue;
      this.#waiting.splice(i, 1);
      job.drop();
    }
  }

  get running(): number {
    return this.#running;
  }

  get waiting(): number {
    return this.#waiting.length;
  }

  #next(): void {
    while (this.#running < this.limit && this.#waiting.length) {
      let best = 0;
      for (let i = 1; i < this.#waiting.length; i++) if (before(this.#waiting[i], this.#waiting[best])) best = i;
      const [job] = this.#waiting.splice(best, 1);
      job.start();
    }
  }
}

const before = (a: Job, b: Job): boolean =>
  a.generation !== b.generation ? a.generation > b.generation : a.urgent !== b.urgent ? a.urgent : a.seq < b.seq;
