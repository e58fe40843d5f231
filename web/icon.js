// The game's icon, drawn here: a red tractor with a big back wheel on a green field under a
// pale sky, in a rounded square (or full bleed for "maskable" icons, which the phone crops to
// its own shape). `iconPng(size, maskable)` gives the PNG file's bytes.
"use strict";
const zlib = require("zlib");

// Shapes in a 100 x 100 square, painted in order; each is inside() at a point.
const colours = {
  sky: [0xcf, 0xe8, 0xf2], field: [0x4f, 0x9a, 0x3a], furrow: [0x3f, 0x7f, 0x2e],
  red: [0xd8, 0x32, 0x28], dark: [0x22, 0x24, 0x26], hub: [0xf2, 0xc2, 0x1a],
  glass: [0x9c, 0xd2, 0xe6], pipe: [0x4a, 0x4a, 0x4e],
};
const box = (x0, y0, x1, y1) => (x, y) => x >= x0 && x <= x1 && y >= y0 && y <= y1;
const disc = (cx, cy, r) => (x, y) => (x - cx) ** 2 + (y - cy) ** 2 <= r * r;
const ring = (cx, cy, r0, r1) => (x, y) => {
  const d = (x - cx) ** 2 + (y - cy) ** 2;
  return d <= r1 * r1 && d >= r0 * r0;
};
const shapes = [
  [colours.sky, box(0, 0, 100, 100)],
  [colours.field, box(0, 62, 100, 100)],
  [colours.furrow, (x, y) => y > 66 && Math.floor((y - 62) / 7) % 2 === 1],
  [colours.pipe, box(58, 26, 62, 46)],            // exhaust
  [colours.red, box(26, 44, 80, 62)],             // bonnet and body
  [colours.red, box(24, 22, 52, 50)],             // cab
  [colours.glass, box(29, 27, 47, 42)],           // window
  [colours.dark, disc(34, 66, 20)],               // back wheel
  [colours.hub, disc(34, 66, 8)],
  [colours.dark, disc(34, 66, 3)],
  [colours.dark, disc(72, 70, 12)],               // front wheel
  [colours.hub, disc(72, 70, 5)],
  [colours.field, ring(34, 66, 17.5, 18.5)],      // tread lines
  [colours.field, ring(72, 70, 10, 10.8)],
];

// Inside the rounded square (a plain square when maskable).
function inIcon(x, y, maskable) {
  if (maskable) return true;
  const r = 18, cx = Math.min(Math.max(x, r), 100 - r), cy = Math.min(Math.max(y, r), 100 - r);
  return (x - cx) ** 2 + (y - cy) ** 2 <= r * r;
}

function colourAt(x, y, maskable) {
  // A maskable icon keeps its picture inside the middle 80 %, the part every phone shows.
  const k = maskable ? 1.25 : 1.0;
  const u = 50 + (x - 50) * k, v = 50 + (y - 50) * k;
  let c = colours.sky;
  for (const [colour, inside] of shapes)
    if (inside(u, v)) c = colour;
  return c;
}

function pixels(size, maskable) {
  const out = Buffer.alloc(size * size * 4);
  const n = 4;  // samples a side: smooth edges
  for (let py = 0; py < size; ++py)
    for (let px = 0; px < size; ++px) {
      let r = 0, g = 0, b = 0, a = 0;
      for (let sy = 0; sy < n; ++sy)
        for (let sx = 0; sx < n; ++sx) {
          const x = ((px + (sx + 0.5) / n) / size) * 100, y = ((py + (sy + 0.5) / n) / size) * 100;
          if (!inIcon(x, y, maskable)) continue;
          const c = colourAt(x, y, maskable);
          r += c[0];
          g += c[1];
          b += c[2];
          a += 1;
        }
      const i = (py * size + px) * 4;
      const s = n * n;
      out[i] = a ? Math.round(r / a) : 0;
      out[i + 1] = a ? Math.round(g / a) : 0;
      out[i + 2] = a ? Math.round(b / a) : 0;
      out[i + 3] = Math.round((255 * a) / s);
    }
  return out;
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const byte of buf) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}

function iconPng(size, maskable = false) {
  const rgba = pixels(size, maskable);
  const rows = Buffer.alloc(size * (size * 4 + 1));
  for (let y = 0; y < size; ++y) {
    rows[y * (size * 4 + 1)] = 0;  // no filter
    rgba.copy(rows, y * (size * 4 + 1) + 1, y * size * 4, (y + 1) * size * 4);
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8;  // bits a channel
  header[9] = 6;  // RGBA
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", zlib.deflateSync(rows, { level: 9 })),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

module.exports = { iconPng };
