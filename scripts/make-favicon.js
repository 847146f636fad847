'use strict';
// Draws the app's icon, a marigold in the accent colour of web/theme.css, and writes it
// as web/favicon.svg and web/favicon.ico (16, 32 and 48 px). The shape is described once
// below and both files are made from it, so the vector and the bitmaps cannot differ; a
// Node test regenerates both and compares, which also catches a changed accent colour.
// Usage: node scripts/make-favicon.js
const fs = require('node:fs');
const path = require('node:path');

const WEB = path.resolve(__dirname, '..', 'web');
const VIEW = 32;                      // the drawing's own unit square
const CENTRE = VIEW / 2;
const PETALS = 12;
const PETAL_DISTANCE = 10;            // from the centre of the flower to a petal's centre
const PETAL_HALF_WIDTH = 3;
const PETAL_HALF_LENGTH = 5;
const HEART_RADIUS = 6.5;
const HEART_SHADE = 0.68;             // the heart is the accent darkened to this share
const SIZES = [16, 32, 48];
const SAMPLES = 8;                    // per pixel side: 64 samples smooth the edges

/** The accent colour as [r, g, b], read from the theme's tokens. */
function accentColour(themeText) {
  const match = /--color-accent:\s*#([0-9a-fA-F]{6})\s*;/.exec(themeText);
  if (!match) throw new Error('web/theme.css names no --color-accent of six hex digits');
  const hex = match[1];
  return [0, 2, 4].map((at) => parseInt(hex.slice(at, at + 2), 16));
}

const hexOf = (rgb) => '#' + rgb.map((c) => c.toString(16).padStart(2, '0')).join('');
const heartOf = (accent) => accent.map((c) => Math.round(c * HEART_SHADE));
const petalAngles = () => Array.from({ length: PETALS }, (_, i) => (360 / PETALS) * i);

function svgText(accent) {
  const petals = petalAngles().map((angle) =>
    `    <ellipse cx="${CENTRE}" cy="${CENTRE - PETAL_DISTANCE}" rx="${PETAL_HALF_WIDTH}" ry="${PETAL_HALF_LENGTH}"` +
    (angle ? ` transform="rotate(${angle} ${CENTRE} ${CENTRE})"` : '') + '/>');
  return [
    `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${VIEW} ${VIEW}">`,
    `  <g fill="${hexOf(accent)}">`,
    ...petals,
    '  </g>',
    `  <circle cx="${CENTRE}" cy="${CENTRE}" r="${HEART_RADIUS}" fill="${hexOf(heartOf(accent))}"/>`,
    '</svg>',
    '',
  ].join('\n');
}

/** What the drawing holds at a point of the unit square: 'heart', 'petal' or null. */
function partAt(x, y) {
  const dx = x - CENTRE;
  const dy = y - CENTRE;
  if (dx * dx + dy * dy <= HEART_RADIUS * HEART_RADIUS) return 'heart';
  for (const angle of petalAngles()) {
    // Into the petal's own frame: the SVG rotates the upright petal by `angle` clockwise.
    const turn = (-angle * Math.PI) / 180;
    const px = dx * Math.cos(turn) - dy * Math.sin(turn);
    const py = dx * Math.sin(turn) + dy * Math.cos(turn) + PETAL_DISTANCE;
    if ((px / PETAL_HALF_WIDTH) ** 2 + (py / PETAL_HALF_LENGTH) ** 2 <= 1) return 'petal';
  }
  return null;
}

/** RGBA rows, top row first, of the drawing at `size` pixels. */
function raster(size, accent) {
  const heart = heartOf(accent);
  const pixels = Buffer.alloc(size * size * 4);
  for (let row = 0; row < size; row += 1) {
    for (let col = 0; col < size; col += 1) {
      let r = 0, g = 0, b = 0, covered = 0;
      for (let sy = 0; sy < SAMPLES; sy += 1) {
        for (let sx = 0; sx < SAMPLES; sx += 1) {
          const x = ((col + (sx + 0.5) / SAMPLES) * VIEW) / size;
          const y = ((row + (sy + 0.5) / SAMPLES) * VIEW) / size;
          const part = partAt(x, y);
          if (!part) continue;
          const colour = part === 'heart' ? heart : accent;
          r += colour[0]; g += colour[1]; b += colour[2]; covered += 1;
        }
      }
      const at = (row * size + col) * 4;
      if (covered) {
        pixels[at] = Math.round(r / covered);
        pixels[at + 1] = Math.round(g / covered);
        pixels[at + 2] = Math.round(b / covered);
        pixels[at + 3] = Math.round((255 * covered) / (SAMPLES * SAMPLES));
      }
    }
  }
  return pixels;
}

// One icon image as the icon format stores it: a bitmap header of twice the height (the
// colour rows and the mask rows), 32-bit BGRA rows from the bottom up, then the 1-bit
// mask, whose rows are padded to 4 bytes. The alpha channel decides; the mask says the same.
function bitmapEntry(size, rgba) {
  const maskRow = Math.ceil(size / 32) * 4;
  const header = Buffer.alloc(40);
  header.writeUInt32LE(40, 0);
  header.writeInt32LE(size, 4);
  header.writeInt32LE(size * 2, 8);
  header.writeUInt16LE(1, 12);
  header.writeUInt16LE(32, 14);
  header.writeUInt32LE(size * size * 4 + maskRow * size, 20);
  const colours = Buffer.alloc(size * size * 4);
  const mask = Buffer.alloc(maskRow * size);
  for (let row = 0; row < size; row += 1) {
    const stored = size - 1 - row;
    for (let col = 0; col < size; col += 1) {
      const from = (row * size + col) * 4;
      const to = (stored * size + col) * 4;
      colours[to] = rgba[from + 2];
      colours[to + 1] = rgba[from + 1];
      colours[to + 2] = rgba[from];
      colours[to + 3] = rgba[from + 3];
      if (rgba[from + 3] === 0) mask[stored * maskRow + (col >> 3)] |= 0x80 >> (col & 7);
    }
  }
  return Buffer.concat([header, colours, mask]);
}

function icoBytes(accent) {
  const images = SIZES.map((size) => bitmapEntry(size, raster(size, accent)));
  const directory = Buffer.alloc(6 + 16 * SIZES.length);
  directory.writeUInt16LE(0, 0);
  directory.writeUInt16LE(1, 2);            // an icon, not a cursor
  directory.writeUInt16LE(SIZES.length, 4);
  let offset = directory.length;
  SIZES.forEach((size, i) => {
    const at = 6 + 16 * i;
    directory.writeUInt8(size % 256, at);   // 256 would be written as 0
    directory.writeUInt8(size % 256, at + 1);
    directory.writeUInt16LE(1, at + 4);     // colour planes
    directory.writeUInt16LE(32, at + 6);    // bits per pixel
    directory.writeUInt32LE(images[i].length, at + 8);
    directory.writeUInt32LE(offset, at + 12);
    offset += images[i].length;
  });
  return Buffer.concat([directory, ...images]);
}

/** Both files as they belong in web/, from the theme text given. */
function faviconFiles(themeText) {
  const accent = accentColour(themeText);
  return { 'favicon.svg': Buffer.from(svgText(accent)), 'favicon.ico': icoBytes(accent) };
}

if (require.main === module) {
  const files = faviconFiles(fs.readFileSync(path.join(WEB, 'theme.css'), 'utf8'));
  for (const [name, bytes] of Object.entries(files)) {
    fs.writeFileSync(path.join(WEB, name), bytes);
    console.log(`wrote web/${name} (${bytes.length} bytes)`);
  }
}

module.exports = { faviconFiles, accentColour, raster, SIZES };
