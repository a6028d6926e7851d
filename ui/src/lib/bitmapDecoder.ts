// Reads and decodes cached image files on worker threads into RGBA pixels. The web view decodes
// on the thread that asks, and a 2400-pixel preview would hold the page's thread (keys, pointer,
// drawing) for a fifth of a second; browsing with a held arrow key decodes several a second.
// Plain pixels also upload to the GPU many times faster than a bitmap in WebKitGTK. Two workers
// serve the two preview reads that run at once; where no worker can do it, the page's thread
// does. A read may ask for the image scaled down to the detail the screen needs (a box given
// to loadOffThread): most of a read's time goes into turning a 2400-pixel image into pixels and
// uploading them, and a quarter of the pixels takes a quarter of that.
import { decodeBitmap, type DecodedImage } from '../renderer/bitmap';
import type { Size } from '../renderer/sizing';

const WORKERS = 2;

interface Reply {
  id: number;
  pixels?: ImageData;
  // The image's own size, when the pixels are scaled down.
  whole?: Size;
  error?: string;
  unsupported?: boolean;
}

interface Job {
  url?: string;
  resolve: (image: DecodedImage) => void;
  reject: (error: Error) => void;
  // Does the work another way, on the page's thread.
  here: () => void;
}

interface Decoder {
  worker: Worker;
  jobs: Map<number, Job>;
}

// The workers, made on first use; null once workers turned out not to work here.
let decoders: Decoder[] | null | undefined;
let seq = 0;

function start(): Decoder | null {
  try {
    const d: Decoder = {
      worker: new Worker(new URL('./bitmapDecoder.worker.ts', import.meta.url), { type: 'module' }),
      jobs: new Map(),
    };
    d.worker.onmessage = (e: MessageEvent<Reply>) => {
      const { id, pixels, whole, error, unsupported } = e.data;
      const job = d.jobs.get(id);
      if (!job) return;
      d.jobs.delete(id);
      if (pixels)
        job.resolve({
          source: pixels,
          width: pixels.width,
          height: pixels.height,
          ...(whole && job.url ? { whole: { url: job.url, ...whole } } : {}),
        });
      else if (unsupported) giveUp(job);
      else if (error === undefined) job.here();
      else job.reject(new Error(error));
    };
    // A worker that cannot start or fails: its work and all later work on the page's thread.
    d.worker.onerror = () => {
      const jobs = [...d.jobs.values()];
      d.jobs.clear();
      for (const job of jobs) giveUp(job);
    };
    return d;
  } catch {
    return null;
  }
}

function giveUp(job: Job): void {
  for (const d of decoders ?? []) d.worker.terminate();
  const waiting = (decoders ?? []).flatMap((d) => [...d.jobs.values()]);
  decoders = null;
  for (const j of [job, ...waiting]) j.here();
}

function ask(
  message: { bytes: ArrayBuffer } | { url: string; box?: Size },
  here: () => Promise<DecodedImage>,
): Promise<DecodedImage> {
  if (decoders === undefined) {
    const made = typeof Worker === 'undefined' ? [] : Array.from({ length: WORKERS }, start);
    decoders = made.every((d) => d !== null) && made.length ? (made as Decoder[]) : null;
  }
  if (!decoders) return here();
  // The worker with the least to do.
  const d = decoders.reduce((a, b) => (b.jobs.size < a.jobs.size ? b : a));
  return new Promise((resolve, reject) => {
    const id = ++seq;
    d.jobs.set(id, {
      url: 'url' in message ? message.url : undefined,
      resolve,
      reject,
      here: () => void here().then(resolve, reject),
    });
    // Bytes are copied, not handed over: the page's thread may still need them.
    d.worker.postMessage({ id, ...message });
  });
}

// Decodes the bytes of an image file.
export const decodeBitmapOffThread = (bytes: ArrayBuffer): Promise<DecodedImage> =>
  ask({ bytes }, () => decodeBitmap(bytes));

// Reads a cached file through the asset protocol and decodes it, both on a worker, so its bytes
// never pass the page's thread; when the worker cannot read it (the file is gone, the protocol
// refuses it), `here` reads and decodes it the other way (whole) and reports why it failed.
// With a `box` the image is decoded to cover it (scaled down, never up, keeping its
// proportions); without one, whole.
export const loadOffThread = (
  url: string,
  here: () => Promise<DecodedImage>,
  box: Size | null = null,
): Promise<DecodedImage> => ask(box ? { url, box } : { url }, here);

// Reads and decodes a whole image file at its URL (on a worker where one can).
export const loadWholeOffThread = (url: string): Promise<DecodedImage> =>
  ask({ url }, async () => {
    const res = await fetch(url);
    if (!res.ok) throw new Error(`Can't read the image (${res.status})`);
    return decodeBitmap(await res.arrayBuffer());
  });
