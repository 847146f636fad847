'use strict';
// The app's icon: the committed files are what the drawing script makes from the theme
// today, and the icon file is one a browser can read (its directory, its bitmaps, the
// marigold's colours where they belong).
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { faviconFiles, accentColour, raster, SIZES } = require('../../scripts/make-favicon.js');

const WEB = path.join(__dirname, '..', '..', 'web');
const theme = fs.readFileSync(path.join(WEB, 'theme.css'), 'utf8');

test('web/favicon.svg and web/favicon.ico are what the script draws from the current theme', () => {
  for (const [name, bytes] of Object.entries(faviconFiles(theme))) {
    assert.ok(fs.readFileSync(path.join(WEB, name)).equals(bytes),
      `web/${name} is out of date: run node scripts/make-favicon.js`);
  }
  const svg = fs.readFileSync(path.join(WEB, 'favicon.svg'), 'utf8');
  assert.match(svg, /^<svg xmlns="http:\/\/www\.w3\.org\/2000\/svg" viewBox="0 0 32 32">/);
  assert.ok(svg.includes('fill="#d98a1c"'), 'the petals wear the accent colour of theme.css');
  // Another accent makes other files: the theme is really read.
  const other = faviconFiles(theme.replace(/--color-accent:\s*#[0-9a-fA-F]{6}/, '--color-accent: #123456'));
  assert.ok(other['favicon.svg'].toString().includes('fill="#123456"'));
  assert.ok(!other['favicon.ico'].equals(faviconFiles(theme)['favicon.ico']));
  assert.throws(() => accentColour(':root { --color-primary: #2f6461; }'), /--color-accent/);
});

test('the icon file holds one 32-bit bitmap per size, each inside the file and whole', () => {
  const ico = fs.readFileSync(path.join(WEB, 'favicon.ico'));
  assert.equal(ico.readUInt16LE(0), 0);
  assert.equal(ico.readUInt16LE(2), 1, 'an icon, not a cursor');
  assert.equal(ico.readUInt16LE(4), SIZES.length);
  let end = 6 + 16 * SIZES.length;
  SIZES.forEach((size, i) => {
    const entry = 6 + 16 * i;
    assert.equal(ico.readUInt8(entry), size);
    assert.equal(ico.readUInt8(entry + 1), size);
    assert.equal(ico.readUInt16LE(entry + 6), 32);
    const length = ico.readUInt32LE(entry + 8);
    const offset = ico.readUInt32LE(entry + 12);
    assert.equal(offset, end, 'images follow each other without gaps');
    end = offset + length;
    assert.ok(end <= ico.length);
    // The bitmap header: twice the height (colours, then the mask), 32 bits, and exactly
    // as many bytes as its rows and mask take.
    assert.equal(ico.readUInt32LE(offset), 40);
    assert.equal(ico.readInt32LE(offset + 4), size);
    assert.equal(ico.readInt32LE(offset + 8), size * 2);
    assert.equal(ico.readUInt16LE(offset + 14), 32);
    assert.equal(length, 40 + size * size * 4 + Math.ceil(size / 32) * 4 * size);
  });
  assert.equal(end, ico.length, 'nothing trails the last image');
});

test('the drawing is a marigold: a dark heart, accent petals, clear corners', () => {
  const accent = accentColour(theme);
  const size = 48;
  const pixels = raster(size, accent);
  const at = (x, y) => [...pixels.subarray((y * size + x) * 4, (y * size + x) * 4 + 4)];
  const [r, g, b, a] = at(24, 24);
  assert.equal(a, 255);
  assert.ok(r < accent[0] && g < accent[1], 'the heart is darker than the petals');
  assert.deepEqual(at(24, 4), [...accent, 255], 'a petal near the top');
  assert.deepEqual(at(4, 24), [...accent, 255], 'a petal on the left');
  for (const [x, y] of [[0, 0], [47, 0], [0, 47], [47, 47]]) assert.equal(at(x, y)[3], 0, `corner ${x},${y}`);
  assert.ok([r, g, b].every((c) => c > 0));
  // Edges are smoothed: some pixels are neither empty nor full.
  let partial = 0;
  for (let i = 3; i < pixels.length; i += 4) if (pixels[i] > 0 && pixels[i] < 255) partial += 1;
  assert.ok(partial > 20, `${partial} partly covered pixels`);
});
