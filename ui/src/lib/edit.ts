// One edit of a field that commits on Enter and again on losing the focus: whichever comes
// first commits, the other finds nothing left to do; Escape cancels.
export class FieldEdit {
  #open = false;

  get active(): boolean {
    return this.#open;
  }

  begin(): void {
    this.#open = true;
  }

  // Runs `commit` when the edit is still open, and closes it.
  commit(commit: () => void): void {
    if (!this.#open) return;
    this.#open = false;
    commit();
  }

  cancel(): void {
    this.#open = false;
  }
}
