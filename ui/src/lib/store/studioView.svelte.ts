// What the studio's keys change besides the placement: the before/after split, the held
// before key, and asking the studio pane to export its picture.
import { stepOpacity } from '../studio';
import { releasesBefore, type StudioAction } from '../studioKeys';
import type { KeyPress } from '../keys';
import type { TestParams } from '../../renderer/modes';

export interface StudioViewNeeds {
  readonly params: TestParams;
  sendToPhotoshop(): Promise<void>;
  cycleBlend(step: 1 | -1): void;
  useAutoBlend(): void;
  adjust(patch: Partial<Omit<TestParams, 'blend'>>): void;
  resetPlacement(): void;
}

export class StudioView {
  readonly #root: StudioViewNeeds;

  constructor(root: StudioViewNeeds) {
    this.#root = root;
  }

  // The before/after split is shown (off whenever the test area opens).
  split = $state(false);
  // The before key ("\") is held: the test image alone.
  before = $state(false);
  // Counts the exports asked for by key; the studio pane exports on each new one.
  exportRequests = $state(0);

  // The test area opened: the split starts off and no key is held.
  resetStudioView(): void {
    this.split = false;
    this.before = false;
  }

  // Does what a studio key asks.
  studioAction(a: StudioAction): void {
    const root = this.#root;
    switch (a.do) {
      case 'export':
        this.exportRequests++;
        break;
      case 'send':
        void root.sendToPhotoshop();
        break;
      case 'holdBefore':
        this.before = true;
        break;
      case 'cycleBlend':
        root.cycleBlend(a.step);
        break;
      case 'autoBlend':
        root.useAutoBlend();
        break;
      case 'split':
        this.split = !this.split;
        break;
      case 'invert':
        root.adjust({ invert: !root.params.invert });
        break;
      case 'mono':
        root.adjust({ desaturate: !root.params.desaturate });
        break;
      case 'reset':
        root.resetPlacement();
        break;
      case 'opacity':
        root.adjust({ opacity: stepOpacity(root.params.opacity, a.step) });
        break;
    }
  }

  // Every key released on the page.
  studioKeyUp(e: KeyPress): void {
    if (releasesBefore(e)) this.before = false;
  }

  // The window lost the focus: held keys count as released.
  releaseStudioKeys(): void {
    this.before = false;
  }
}
