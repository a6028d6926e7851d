// One function per native command, with the command's camelCase argument keys.
import { invoke } from './shell';
import type { Collection, ImportStatus, Kit, PreparedTestImage, Settings, Texture } from './types';

export const listTextures = () => invoke<Texture[]>('list_textures');
export const categories = () => invoke<string[]>('categories');
export const importPaths = (paths: string[]) => invoke<null>('import_paths', { paths });
export const updateTextures = (ids: number[], patch: Record<string, unknown>) => invoke<null>('update_textures', { ids, patch });
export const addTag = (ids: number[], tag: string) => invoke<null>('add_tag', { ids, tag });
export const removeTag = (ids: number[], tag: string) => invoke<null>('remove_tag', { ids, tag });
export const removeTextures = (ids: number[]) => invoke<null>('remove_textures', { ids });
export const reanalyze = (ids: number[]) => invoke<null>('reanalyze', { ids });
export const relink = (id: number, path: string) => invoke<null>('relink', { id, path });
export const checkMissing = () => invoke<null>('check_missing');
export const readCached = (path: string) => invoke<ArrayBuffer>('read_cached', { path });
export const prepareTestImage = (path: string) => invoke<PreparedTestImage>('prepare_test_image', { path });
export const saveRender = (dest: string, dataB64: string) => invoke<null>('save_render', { dest, dataB64 });
export const sendToPhotoshop = (base: string, textureId: number, params: Record<string, unknown>) =>
  invoke<null>('send_to_photoshop', { base, textureId, params });
export const openInPhotoshop = (ids: number[]) => invoke<null>('open_in_photoshop', { ids });
export const listCollections = () => invoke<Collection[]>('list_collections');
export const createCollection = (name: string, ids: number[]) => invoke<number>('create_collection', { name, ids });
export const renameCollection = (id: number, name: string) => invoke<null>('rename_collection', { id, name });
export const deleteCollection = (id: number) => invoke<number[]>('delete_collection', { id });
export const addToCollection = (collectionId: number, ids: number[]) => invoke<null>('add_to_collection', { collectionId, ids });
export const removeFromCollection = (collectionId: number, ids: number[]) =>
  invoke<null>('remove_from_collection', { collectionId, ids });
export const listKits = () => invoke<Kit[]>('list_kits');
export const createKit = (name: string, ids: number[]) => invoke<number>('create_kit', { name, ids });
export const updateKit = (id: number, patch: Record<string, unknown>) => invoke<null>('update_kit', { id, patch });
export const setKitTextures = (id: number, ids: number[]) => invoke<null>('set_kit_textures', { id, ids });
export const deleteKit = (id: number) => invoke<null>('delete_kit', { id });
export const duplicateKit = (id: number) => invoke<number>('duplicate_kit', { id });
export const exportKit = (id: number, options: { dest: string; asZip: boolean; includeContents: boolean }) =>
  invoke<string>('export_kit', { id, options });
export const renderFileName = (template: string, textureId: number, n: number, total: number, kit: string) =>
  invoke<string>('render_file_name', { template, textureId, n, total, kit });
export const getSettings = () => invoke<Settings>('get_settings');
export const setSetting = (key: string, value: string) => invoke<null>('set_setting', { key, value });
