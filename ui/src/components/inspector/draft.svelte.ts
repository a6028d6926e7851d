// The text of one inspector field while the user edits it, bound to the textures it was
// started on: the edit starts with the first change of the text and keeps those ids, so
// committing after the selection has moved on still stores on the right textures. Enter and
// the blur that follows commit once; Escape cancels.
import { FieldEdit } from '../../lib/edit';

export class Draft {
  text = $state('');
  #editing = $state(false);
  #edit = new FieldEdit();
  #ids: number[] = [];

  // Whether an edit is open (its text is what the field shows).
  get editing(): boolean {
    return this.#editing;
  }

  // The field's text changed; an edit of `ids` starts unless one is open.
  input(text: string, ids: readonly number[]): void {
    if (!this.#edit.active) {
      this.#edit.begin();
      this.#ids = [...ids];
      this.#editing = true;
    }
    this.text = text;
  }

  // Closes the open edit and hands its ids and text to `save`; nothing when none is open.
  commit(save: (ids: number[], text: string) => void): void {
    this.#edit.commit(() => {
      this.#editing = false;
      save(this.#ids, this.text);
      this.text = '';
    });
  }

  cancel(): void {
    this.#edit.cancel();
    this.#editing = false;
    this.text = '';
  }
}
