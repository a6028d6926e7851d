// Decoded bitmaps by key (the cached file's path), as pending results shared by every caller.
// It keeps at most a number of entries and of bytes (width × height × 4 of each decoded entry),
// dropping the least recently used entry first and closing its bitmap once it is decoded.
// Entries in use are pinned by name ("the texture on the canvas", "the texture being loaded")
// and never dropped while pinned: a closed bitmap reads as 0 × 0, and uploading one fails
// without a word, leaving the old picture.

export interface Sized {
  width: number;
  height: number;
}

interface Entry<T> {
  pending: Promise<T>;
  bytes: number; // 0 until decoded
}

export interface CacheLimits {
  entries: number;
  bytes: number;
}

export class BitmapCache<T extends Sized> {
  // Least recently used first.
  readonly #entries = new Map<string, Entry<T>>();
  readonly #pins = new Map<string, string>();
  #bytes = 0;

  constructor(
    readonly limits: CacheLimits,
    private readonly close: (value: T) => void,
  ) {}

  // The entry of `key`, now the most recently used; undefined when there is none.
  get(key: string): Promise<T> | undefined {
    const entry = this.#entries.get(key);
    if (!entry) return undefined;
    this.#entries.delete(key);
    this.#entries.set(key, entry);
    return entry.pending;
  }

  // Stores a pending result under `key` (replacing nothing: callers ask `get` first). A failure
  // removes the entry again; a success counts its bytes.
  add(key: string, pending: Promise<T>): Promise<T> {
    const entry: Entry<T> = { pending, bytes: 0 };
    this.#entries.set(key, entry);
    pending.then(
      (value) => {
        if (this.#entries.get(key) !== entry) return;
        entry.bytes = value.width * value.height * 4 || 0;
        this.#bytes += entry.bytes;
        this.#trim(key);
      },
      () => {
        if (this.#entries.get(key) === entry) this.#entries.delete(key);
      },
    );
    this.#trim(key);
    return pending;
  }

  // Forgets the entry of `key`; its bitmap is closed unless it is pinned (in use).
  delete(key: string): void {
    const entry = this.#entries.get(key);
    if (entry) this.#drop(key, entry, !this.isPinned(key));
  }

  // Names the key a user holds (null: none); a key is pinned while any name holds it.
  pin(name: string, key: string | null): void {
    if (key === null) this.#pins.delete(name);
    else this.#pins.set(name, key);
    this.#trim();
  }

  isPinned(key: string): boolean {
    for (const k of this.#pins.values()) if (k === key) return true;
    return false;
  }

  has(key: string): boolean {
    return this.#entries.has(key);
  }

  // Keys, least recently used first.
  keys(): string[] {
    return [...this.#entries.keys()];
  }

  get size(): number {
    return this.#entries.size;
  }

  // Bytes of the decoded entries.
  get bytes(): number {
    return this.#bytes;
  }

  // Drops the least recently used entries that are not pinned (nor `keep`, the entry that
  // just came) until both limits hold.
  #trim(keep?: string): void {
    const over = () => this.#entries.size > this.limits.entries || this.#bytes > this.limits.bytes;
    if (!over()) return;
    for (const [key, entry] of [...this.#entries]) {
      if (!over()) return;
      if (key === keep || this.isPinned(key)) continue;
      this.#drop(key, entry, true);
    }
  }

  #drop(key: string, entry: Entry<T>, close: boolean): void {
    this.#entries.delete(key);
    this.#bytes -= entry.bytes;
    if (!close) return;
    entry.pending.then(
      (value) => {
        try {
          this.close(value);
        } catch {
          // closed already
        }
      },
      () => {},
    );
  }
}
