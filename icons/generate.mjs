// Draws the application mark and writes every icon file from it:
//   node icons/generate.mjs
// The mark: on black, a 6 x 6 grid of white squares that grow from small at the top left to
// full cells at the bottom right, where they merge into a solid stepped block; the top-left
// square is the interface's accent green.
import { writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { deflateSync } from 'node:zlib';

const here = dirname(fileURLToPath(import.meta.url));
const ACCENT = [0x2f, 0x7a, 0x45];
// Side of the square in cell (row, column) as a share of the cell, by row + column.
const GROWTH = [0.32, 0.4, 0.5, 0.61, 0.73, 0.86, 0.94, 1, 1, 1, 1];

// The mark as RGBA pixels, size x size, each pixel's coverage taken from 4 x 4 samples.
export function drawMark(size) {
  const margin = size * 0.12;
  const cell = (size - 2 * margin) / 6;
  const squares = [];
  for (let row = 0; row < 6; row++) {
    for (let col = 0; col < 6; col++) {
      const side = cell * GROWTH[row + col];
      const cx = margin + (col + 0.5) * cell;
      const cy = margin + (row + 0.5) * cell;
      squares.push({
        x0: cx - side / 2, x1: cx + side / 2, y0: cy - side / 2, y1: cy + side / 2,
        colour: row === 0 && col === 0 ? ACCENT : [255, 255, 255],
      });
    }
  }
  const pixels = new Uint8Array(size * size * 4);
  const S = 4;
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      let r = 0, g = 0, b = 0;
      for (let sy = 0; sy < S; sy++) {
        for (let sx = 0; sx < S; sx++) {
          const px = x + (sx + 0.5) / S, py = y + (sy + 0.5) / S;
          const cx = Math.floor((px - margin) / cell), cy = Math.floor((py - margin) / cell);
          if (cx < 0 || cy < 0 || cx > 5 || cy > 5) continue;
          const q = squares[cy * 6 + cx];
          if (px >= q.x0 && px < q.x1 && py >= q.y0 && py < q.y1) {
            r += q.colour[0]; g += q.colour[1]; b += q.colour[2];
          }
        }
      }
      const i = (y * size + x) * 4;
      pixels[i] = Math.round(r / (S * S));
      pixels[i + 1] = Math.round(g / (S * S));
      pixels[i + 2] = Math.round(b / (S * S));
      pixels[i + 3] = 255;
    }
  }
  return pixels;
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(buf) {
  let c = 0xffffffff;
  for (const byte of buf) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, 'ascii');
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}

// An 8-bit RGBA PNG.
export function encodePng(size, pixels, level = 9) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8; // bit depth
  header[9] = 6; // RGBA
  const rows = Buffer.alloc(size * (size * 4 + 1));
  for (let y = 0; y < size; y++) {
    rows[y * (size * 4 + 1)] = 0; // no filter
    Buffer.from(pixels.buffer, y * size * 4, size * 4).copy(rows, y * (size * 4 + 1) + 1);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(rows, { level })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// Apple icon container with PNG entries.
function encodeIcns(entries) {
  const parts = entries.map(([type, png]) => {
    const head = Buffer.alloc(8);
    head.write(type, 0, 'ascii');
    head.writeUInt32BE(png.length + 8, 4);
    return Buffer.concat([head, png]);
  });
  const head = Buffer.alloc(8);
  head.write('icns', 0, 'ascii');
  head.writeUInt32BE(8 + parts.reduce((n, p) => n + p.length, 0), 4);
  return Buffer.concat([head, ...parts]);
}

// Windows icon container with PNG entries.
function encodeIco(entries) {
  const dir = Buffer.alloc(6 + 16 * entries.length);
  dir.writeUInt16LE(0, 0);
  dir.writeUInt16LE(1, 2);
  dir.writeUInt16LE(entries.length, 4);
  let offset = dir.length;
  entries.forEach(([size, png], i) => {
    const at = 6 + 16 * i;
    dir[at] = size >= 256 ? 0 : size;
    dir[at + 1] = size >= 256 ? 0 : size;
    dir.writeUInt16LE(1, at + 4); // planes
    dir.writeUInt16LE(32, at + 6); // bits per pixel
    dir.writeUInt32LE(png.length, at + 8);
    dir.writeUInt32LE(offset, at + 12);
    offset += png.length;
  });
  return Buffer.concat([dir, ...entries.map(([, png]) => png)]);
}

function main() {
  const png = new Map();
  for (const size of [16, 32, 48, 128, 256, 512, 1024]) png.set(size, encodePng(size, drawMark(size)));
  writeFileSync(join(here, '32x32.png'), png.get(32));
  writeFileSync(join(here, '128x128.png'), png.get(128));
  writeFileSync(join(here, '128x128@2x.png'), png.get(256));
  writeFileSync(join(here, 'icon.icns'), encodeIcns([['ic07', png.get(128)], ['ic08', png.get(256)], ['ic09', png.get(512)], ['ic10', png.get(1024)]]));
  writeFileSync(join(here, 'icon.ico'), encodeIco([16, 32, 48, 256].map((s) => [s, png.get(s)])));
  // The default window icon: raw 8-bit RGBA, 32 x 32 (4,096 bytes).
  writeFileSync(join(here, '32x32.rgba'), drawMark(32));
  writeFileSync(join(here, '..', 'ui', 'public', 'favicon.png'), png.get(1024));
}

if (process.argv[1] === fileURLToPath(import.meta.url)) main();
