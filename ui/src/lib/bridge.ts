// One function per native command, with the command's camelCase argument keys. Arguments
// leave as plain copies (lists copied element by element, records field by field), so a
// reactive proxy never reaches the shell.
import { invoke, listen } from './shell';
import type { Collection, ImportStatus, Kit, PreparedTestImage, Settings, Texture } from './types';
import type { TestParams } from '../renderer/modes';

type Ids = readonly number[];
const ids = (list: Ids): number[] => Array.from(list);
const fields = <T extends object>(record: T): T => ({ ...record });

export interface TexturePatch {
  title?: string;
  category?: string | null;
  blend?: string;
  rating?: number;
  notes?: string;
}

export interface KitPatch {
  name?: string;
  description?: string;
  filenameTemplate?: string;
}

export interface ExportOptions {
  dest: string;
  asZip: boolean;
  includeContents: boolean;
}

// `onPart` is handed the list's first textures part by part while the rest is on its way.
export const listTextures = (onPart?: (part: Texture[]) => void) => invoke<Texture[]>('list_textures', {}, onPart);
export const categories = () => invoke<string[]>('categories');
export const importPaths = (paths: readonly string[]) => invoke<null>('import_paths', { paths: Array.from(paths) });
export const updateTextures = (list: Ids, patch: TexturePatch) =>
  invoke<null>('update_textures', { ids: ids(list), patch: fields(patch) });
export const addTag = (list: Ids, tag: string) => invoke<null>('add_tag', { ids: ids(list), tag });
export const removeTag = (list: Ids, tag: string) => invoke<null>('remove_tag', { ids: ids(list), tag });
export const removeTextures = (list: Ids) => invoke<null>('remove_textures', { ids: ids(list) });
export const reanalyze = (list: Ids) => invoke<null>('reanalyze', { ids: ids(list) });
export const relink = (id: number, path: string) => invoke<null>('relink', { id, path });
export const checkMissing = () => invoke<null>('check_missing');
export const readCached = (path: string) => invoke<ArrayBuffer>('read_cached', { path });
export const prepareTestImage = (path: string) => invoke<PreparedTestImage>('prepare_test_image', { path });
export const saveRender = (dest: string, dataB64: string) => invoke<null>('save_render', { dest, dataB64 });
export const sendToPhotoshop = (base: string, textureId: number, params: TestParams) =>
  invoke<null>('send_to_photoshop', { base, textureId, params: fields(params) });
export const openInPhotoshop = (list: Ids) => invoke<null>('open_in_photoshop', { ids: ids(list) });
export const listCollections = () => invoke<Collection[]>('list_collections');
export const createCollection = (name: string, list: Ids) =>
  invoke<number>('create_collection', { name, ids: ids(list) });
export const renameCollection = (id: number, name: string) => invoke<null>('rename_collection', { id, name });
export const deleteCollection = (id: number) => invoke<number[]>('delete_collection', { id });
export const addToCollection = (collectionId: number, list: Ids) =>
  invoke<null>('add_to_collection', { collectionId, ids: ids(list) });
export const removeFromCollection = (collectionId: number, list: Ids) =>
  invoke<null>('remove_from_collection', { collectionId, ids: ids(list) });
export const listKits = () => invoke<Kit[]>('list_kits');
export const createKit = (name: string, list: Ids) => invoke<number>('create_kit', { name, ids: ids(list) });
export const updateKit = (id: number, patch: KitPatch) => invoke<null>('update_kit', { id, patch: fields(patch) });
export const setKitTextures = (id: number, list: Ids) => invoke<null>('set_kit_textures', { id, ids: ids(list) });
export const deleteKit = (id: number) => invoke<null>('delete_kit', { id });
export const duplicateKit = (id: number) => invoke<number>('duplicate_kit', { id });
export const exportKit = (id: number, options: ExportOptions) =>
  invoke<string>('export_kit', { id, options: fields(options) });
export const renderFileName = (template: string, textureId: number, n: number, total: number, kit: string) =>
  invoke<string>('render_file_name', { template, textureId, n, total, kit });
export const getSettings = () => invoke<Settings>('get_settings');
export const setSetting = (key: string, value: string) => invoke<null>('set_setting', { key, value });

// The native side's events.
export const onTexturesUpserted = (fn: (list: Texture[]) => void) => listen<Texture[]>('textures-upserted', fn);
export const onImportStatus = (fn: (status: ImportStatus) => void) => listen<ImportStatus>('import-status', fn);
export const onExportProgress = (fn: (progress: [number, number]) => void) =>
  listen<[number, number]>('export-progress', fn);
