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

  // Every request is announced while it runs and once more when it ends, or only by its end
  // when it ran between two ticks: a status that follows none or an ended one is a new
  // request, which shows the panel again after a dismissal.
  importStatusArrived(status: ImportStatus, refresh = true): void {
    if (!this.importStatus?.active) this.importDismissed = false;
    this.importStatus = status;
    if (!status.active && refresh) void this.#root.refreshCollections();
  }

  async importPaths(paths: readonly string[]): Promise<void> {
    if (!paths.length) return;
    this.importDismissed = false;
    this.importStatus = null;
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
