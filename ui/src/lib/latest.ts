// Numbers requests that may finish out of order, so that only the one started last applies its
// result: `start` gives a request its number, `isLatest` tells whether a newer one began since.
export class Latest {
  #n = 0;

  start(): number {
    return ++this.#n;
  }

  isLatest(n: number): boolean {
    return n === this.#n;
  }

  // No request running now applies its result.
  cancel(): void {
    this.#n++;
  }
}
