// Runs a function at most once per interval: at once when the last run is at least the
// interval ago, else once when it will be; requests meanwhile fold into that one run.
export class Pacer {
  readonly #run: () => void;
  readonly #interval: () => number;
  #due: ReturnType<typeof setTimeout> | null = null;
  #last = -Infinity;

  constructor(run: () => void, interval: () => number) {
    this.#run = run;
    this.#interval = interval;
  }

  request(): void {
    if (this.#due !== null) return;
    const wait = this.#last + this.#interval() - performance.now();
    if (wait <= 0) return this.#now();
    this.#due = setTimeout(() => {
      this.#due = null;
      this.#now();
    }, wait);
  }

  #now(): void {
    this.#last = performance.now();
    this.#run();
  }
}
