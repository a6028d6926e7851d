// Records as the native side sends them.
export interface Texture {
  id: number;
  path: string;
  title: string;
  fileName: string;
  format: string;
  width: number | null;
  height: number | null;
  bitDepth: number | null;
  channels: number | null;
  hasAlpha: boolean;
  fileSize: number;
  importedAt: number;
  analysisState: string;
  analysisError: string | null;
  category: string | null;
  categorySource: string | null;
  tone: string | null;
  blend: string | null;
  blendSource: string | null;
  brightness: number | null;
  contrast: number | null;
  saturation: number | null;
  mono: boolean | null;
  palette: string[];
  seamless: number | null;
  thumb: string | null;
  preview: string | null;
  rating: number;
  notes: string;
  missing: boolean;
  tags: string[];
  collections: number[];
}

export interface ImportFailure {
  path: string;
  reason: string;
}

export interface ImportStatus {
  active: boolean;
  phase: string;
  found: number;
  added: number;
  duplicates: number;
  relinked: number;
  failed: number;
  toAnalyze: number;
  analyzed: number;
  failures: ImportFailure[];
}

export interface Collection {
  id: number;
  name: string;
  count: number;
}

export interface Kit {
  id: number;
  name: string;
  description: string;
  filenameTemplate: string;
  createdAt: number;
  updatedAt: number;
  textureIds: number[];
}

export interface PreparedTestImage {
  original: string;
  preview: string;
  width: number;
  height: number;
  name: string;
}

export type Settings = Record<string, string>;
