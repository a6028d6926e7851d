// Imports the user asks for and the import panel's status.
import type { ImportStatus } from '../types';
import type { Api, Dialogs, Run } from './deps';

export interface ImportNeeds {
  run: Run;
  refreshCollections(): Promise<void>;
}

export class ImportState {
  readonly #api: Api;
  readonly #dialogs: Dialogs;
  readonly #root: ImportNeeds;

  constructor(api: Api, dialogs: Dialogs, root: ImportNeeds) {
    this.#api = api;
    this.#dialogs = dialogs;
    this.#root = root;
  }

  importStatus = $state.raw<ImportStatus | null>(null);
  importDismissed = $state(false);

  // An active status that follows none or an ended one is a new request, which shows the
  // panel again after a dismissal; an ended request refreshes the collections.
  importStatusArrived(status: ImportStatus): void {
    if (status.active && !this.importStatus?.active) this.importDismissed = false;
    this.importStatus = status;
    if (!status.active) void this.#root.refreshCollections();
  }

  async importPaths(paths: readonly string[]): Promise<void> {
    if (!paths.length) return;
    this.importDismissed = false;
    await this.#root.run(() => this.#api.importPaths(paths));
  }

  async importFiles(): Promise<void> {
    const paths = await this.#root.run(() => this.#dialogs.chooseImageFiles('Import files'));
    if (paths) await this.importPaths(paths.value);
  }

  async importFolders(): Promise<void> {
    const paths = await this.#root.run(() => this.#dialogs.chooseFolders('Import folders'));
    if (paths) await this.importPaths(paths.value);
  }

  dismissImport(): void {
    this.importDismissed = true;
  }
}
