// Tiles dragged within the window and files dragged onto it from other applications.
import { reorderKit } from '../kitOrder';
import type { SelectMode } from '../selection';
import { draggedIds, parseDropTarget, startsDrag } from '../tileDrag';
import type { Kit, Texture } from '../types';

export interface TileDrag {
  ids: number[];
  x: number;
  y: number;
}

export interface DragNeeds {
  readonly selected: ReadonlySet<number>;
  readonly selectedTextures: readonly Texture[];
  readonly visible: readonly Texture[];
  readonly currentKit: Kit | undefined;
  select(id: number, mode?: SelectMode): void;
  openStudio(): void;
  addToCollection(collectionId: number, ids: readonly number[]): Promise<void>;
  addToKit(kitId: number, ids: readonly number[]): Promise<void>;
  setKitOrder(kitId: number, ids: readonly number[]): Promise<boolean>;
  setTestImage(path: string, restoring?: boolean): Promise<void>;
  importPaths(paths: readonly string[]): Promise<void>;
}

export class Drags {
  readonly #root: DragNeeds;

  constructor(root: DragNeeds) {
    this.#root = root;
  }

  dragging = $state.raw<TileDrag | null>(null);
  dropHover = $state<string | null>(null);
  fileDragOver = $state<'test' | 'import' | null>(null);
  // The press on a tile that may become a drag (not observed).
  press: { id: number; x: number; y: number } | null = null;
  // A tile drag happened since the last press: the click that follows its release is no
  // selection click.
  #dragged = false;

  get dragHappened(): boolean {
    return this.#dragged;
  }

  // A press on a tile that a pointer movement may turn into a drag.
  notePress(id: number, x: number, y: number): void {
    this.press = { id, x, y };
    this.#dragged = false;
  }

  // The pointer moved to x,y over the drop target `target` (a `data-drop` value) while a press
  // may be held: past the threshold the press becomes a drag, which follows the pointer.
  // Answers whether a drag is in progress.
  dragMove(x: number, y: number, target: string | null): boolean {
    if (!this.dragging) {
      const press = this.press;
      if (!press || !startsDrag(press, { x, y })) return false;
      this.dragging = { ids: draggedIds(press.id, this.#root.selected, this.#root.selectedTextures), x, y };
      this.#dragged = true;
    } else {
      this.dragging = { ...this.dragging, x, y };
    }
    this.dropHover = target;
    return true;
  }

  // The release: ends the press and the drag; a drag acts on the drop target it was last over,
  // or, in a kit view, moves its textures to the insertion index. Without `drop` (released
  // outside the window, cancelled, the window left) the drag ends over nothing.
  async endDrag(drop: boolean, insertion: number | null = null): Promise<void> {
    const root = this.#root;
    const drag = this.dragging;
    const hover = this.dropHover;
    this.press = null;
    this.dragging = null;
    this.dropHover = null;
    if (!drag || !drop) return;
    const target = parseDropTarget(hover);
    if (target?.kind === 'collection') return root.addToCollection(target.id, drag.ids);
    if (target?.kind === 'kit') return root.addToKit(target.id, drag.ids);
    if (target?.kind === 'test') {
      if (!drag.ids.length) return;
      root.select(drag.ids[0], 'single');
      root.openStudio();
      return;
    }
    const kit = root.currentKit;
    if (insertion !== null && kit) {
      const order = reorderKit(
        kit.textureIds,
        root.visible.map((t) => t.id),
        drag.ids,
        insertion,
      );
      await root.setKitOrder(kit.id, order);
    }
  }

  // Files dragged from other applications: over the test area (`overTest`) they are meant
  // for it, anywhere else for the library. A drop meant for the test area tests on its first
  // file; any other drop imports every path.
  fileDrag(type: 'enter' | 'over' | 'drop' | 'leave', paths: readonly string[], overTest: boolean): void {
    if (type === 'enter' || type === 'over') {
      this.fileDragOver = overTest ? 'test' : 'import';
      return;
    }
    const toTest = type === 'drop' && (this.fileDragOver === 'test' || overTest);
    this.fileDragOver = null;
    if (type !== 'drop') return;
    if (toTest && paths.length) void this.#root.setTestImage(paths[0], false);
    else void this.#root.importPaths(paths);
  }
}
