// The text of one kit header field: the kit's stored text until the user types, then the typed
// text until it is stored. Leaving a field that was not typed in stores nothing, and once a
// typed text is stored (or needs no storing) the field shows the stored text again, so a rename
// made elsewhere shows at once. A typed text that could not be stored stays in the field.
export class KitText {
  readonly #stored: () => string;
  #typed = $state<string | null>(null);
  // Bumped when the field starts over (another kit is shown): a store still running then
  // leaves the field alone.
  #round = 0;

  constructor(stored: () => string) {
    this.#stored = stored;
  }

  // What the field shows.
  get value(): string {
    return this.#typed ?? this.#stored();
  }

  input(text: string): void {
    this.#typed = text;
  }

  // Back to the kit's stored text, dropping what was typed.
  reset(): void {
    this.#round++;
    this.#typed = null;
  }

  // Leaving the field: a typed text goes to `save`, which stores it and answers whether that
  // worked, or answers null when there is nothing to store.
  async commit(save: (text: string) => Promise<boolean> | null): Promise<void> {
    const text = this.#typed;
    if (text === null) return;
    const round = this.#round;
    const stored = save(text);
    if (stored === null || (await stored)) {
      if (round === this.#round && this.#typed === text) this.#typed = null;
    }
  }
}
