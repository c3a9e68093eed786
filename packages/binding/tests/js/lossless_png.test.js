'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const zlib = require('node:zlib');
const { loadModule, fixture, caught, makePng, crc32 } = require('./helpers');

const { losslessCompressPngSync, losslessCompressPng, PngRowFilter, Transformer } = loadModule();

const SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

function chunk(type, data, { damage = false } = {}) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE((crc32(Buffer.concat([head.subarray(4), data])) ^ (damage ? 1 : 0)) >>> 0, 0);
  return Buffer.concat([head, data, crc]);
}

function chunkNames(png) {
  const names = [];
  for (let pos = 8; pos + 12 <= png.length; pos += 12 + png.readUInt32BE(pos)) {
    names.push(png.toString('latin1', pos + 4, pos + 8));
  }
  return names;
}

// Smooth RGB rows, one pixel of the colour (1, 2, 3) that the tRNS chunk makes clear.
function rgbRows(width, height) {
  const rows = [];
  for (let y = 0; y < height; y += 1) {
    const row = [];
    for (let x = 0; x < width; x += 1) row.push(x * 8, 255 - y * 8, (x + y) * 4);
    rows.push(row);
  }
  rows[0].splice(0, 3, 1, 2, 3);
  return rows;
}

function rawData(rows) {
  return Buffer.concat(rows.map((row) => Buffer.concat([Buffer.from([0]), Buffer.from(row)])));
}

function ihdr(width, height, bitDepth, colorType) {
  const data = Buffer.alloc(13);
  data.writeUInt32BE(width, 0);
  data.writeUInt32BE(height, 4);
  data[8] = bitDepth;
  data[9] = colorType;
  return data;
}

// A 32 × 32 RGB image with tEXt, tIME, an iCCP profile (RGB) and a tRNS colour key.
function taggedPng({ damageIdat = false } = {}) {
  const profile = Buffer.alloc(132);
  profile.write('RGB ', 16, 'latin1');
  const iccp = Buffer.concat([Buffer.from('icc\0\0', 'latin1'), zlib.deflateSync(profile)]);
  return Buffer.concat([
    SIGNATURE,
    chunk('IHDR', ihdr(32, 32, 8, 2)),
    chunk('iCCP', iccp),
    chunk('tIME', Buffer.from([0x07, 0xe8, 1, 2, 3, 4, 5])),
    chunk('tRNS', Buffer.from([0, 1, 0, 2, 0, 3])),
    chunk('tEXt', Buffer.from('Comment\0hello', 'latin1')),
    chunk('IDAT', zlib.deflateSync(rawData(rgbRows(32, 32)), { level: 1 }), { damage: damageIdat }),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// Decoded pixels as 16-bit RGBA, whatever colour type the file has.
function pixels(png) {
  const t = new Transformer(png);
  const { colorType, width, height } = t.metadataSync();
  const raw = t.rawPixelsSync();
  const channels = (colorType % 4) + 1;
  const wide = colorType >= 4;
  const sample = (i) => (wide ? raw.readUInt16LE(2 * i) : raw[i] * 257);
  const out = new Uint16Array(width * height * 4);
  for (let p = 0; p < width * height; p += 1) {
    const s = p * channels;
    const gray = channels < 3;
    out[4 * p] = sample(s);
    out[4 * p + 1] = gray ? sample(s) : sample(s + 1);
    out[4 * p + 2] = gray ? sample(s) : sample(s + 2);
    out[4 * p + 3] = channels === 2 ? sample(s + 1) : channels === 4 ? sample(s + 3) : 0xffff;
  }
  return out;
}
const sameRgba = (a, b) => assert.deepEqual(pixels(a), pixels(b));

test('options absent, undefined, null and {} give the same file', async () => {
  const input = taggedPng();
  const plain = losslessCompressPngSync(input);
  assert.ok(Buffer.isBuffer(plain));
  assert.ok(plain.length < input.length);
  for (const options of [undefined, null, {}, 42, 'text']) {
    assert.deepEqual(losslessCompressPngSync(input, options), plain);
    assert.deepEqual(await losslessCompressPng(input, options), plain);
  }
  const explicit = {
    filter: [PngRowFilter.None, PngRowFilter.Sub, PngRowFilter.Up, PngRowFilter.Average, PngRowFilter.Paeth],
    bitDepthReduction: true, colorTypeReduction: true, paletteReduction: true,
    grayscaleReduction: true, idatRecoding: true, fixErrors: false, force: false,
  };
  assert.deepEqual(losslessCompressPngSync(input, explicit), plain);
});

test('filter sets: repeats dropped, empty left to the optimiser, bad values refused', () => {
  const input = taggedPng();
  const { Paeth, None } = PngRowFilter;
  assert.deepEqual(losslessCompressPngSync(input, { filter: [Paeth, None, Paeth] }),
    losslessCompressPngSync(input, { filter: [Paeth, None] }));
  for (const filter of [[], [PngRowFilter.Brute], [PngRowFilter.BigEnt, PngRowFilter.MinSum]]) {
    const out = losslessCompressPngSync(input, { filter, force: true });
    assert.deepEqual(pixels(out), pixels(losslessCompressPngSync(input)));
  }
  const err = (() => { try { losslessCompressPngSync(input, { filter: [10] }); } catch (e) { return e; } })();
  assert.equal(err.code, 'InvalidArg');
  assert.equal(err.message,
    'value `10` does not match any variant of enum `PngRowFilter` on PNGLosslessOptions.filter');
});

test('strip: absent keeps the profile, true removes it too, false keeps everything', () => {
  const input = taggedPng();
  const cases = [
    [{}, ['iCCP']],
    [{ strip: true }, []],
    [{ strip: false }, ['iCCP', 'tIME', 'tEXt']],
  ];
  for (const [options, kept] of cases) {
    const out = losslessCompressPngSync(input, { ...options, force: true });
    const names = chunkNames(out);
    for (const name of ['iCCP', 'tIME', 'tEXt']) {
      assert.equal(names.includes(name), kept.includes(name), `${name} with ${JSON.stringify(options)}`);
    }
    assert.ok(names.includes('tRNS'));
    sameRgba(out, input);
  }
});

test('an already optimal file comes back equal in a new Buffer; force returns the result', () => {
  const once = losslessCompressPngSync(taggedPng());
  const again = losslessCompressPngSync(once);
  assert.notEqual(again, once);
  assert.deepEqual(again, once);
  const forced = losslessCompressPngSync(once, { force: true });
  assert.ok(forced.length >= once.length);
  sameRgba(forced, once);
});

test('damaged CRC fails unless fixErrors', async () => {
  const damaged = taggedPng({ damageIdat: true });
  const text = 'Optimize failed CRC Mismatch in IDAT chunk; May be recoverable by using --fix';
  for (const run of [() => losslessCompressPngSync(damaged), () => losslessCompressPng(damaged)]) {
    const err = await caught(run);
    assert.equal(err.code, 'InvalidArg');
    assert.equal(err.message, text);
  }
  sameRgba(losslessCompressPngSync(damaged, { fixErrors: true }), taggedPng());
});

test('not a PNG and truncated input have their texts', async () => {
  const cases = [
    [fixture('testorig.jpg'), 'Optimize failed Invalid header detected; Not a PNG file'],
    [Buffer.alloc(0), 'Optimize failed Missing data in the file; the file is truncated'],
    [SIGNATURE.subarray(0, 7), 'Optimize failed Missing data in the file; the file is truncated'],
  ];
  for (const [input, message] of cases) {
    for (const run of [() => losslessCompressPngSync(input), () => losslessCompressPng(input)]) {
      const err = await caught(run);
      assert.equal(err.code, 'InvalidArg');
      assert.equal(err.message, message);
    }
  }
});

test('the Promise form takes any Uint8Array and an AbortSignal', async () => {
  const input = taggedPng();
  const expected = losslessCompressPngSync(input);
  assert.deepEqual(await losslessCompressPng(new Uint8Array(input)), expected);
  assert.deepEqual(await losslessCompressPng(input, {}, new AbortController().signal), expected);
  const err = await caught(() => losslessCompressPng(input, { force: 1 }));
  assert.equal(err.code, 'BooleanExpected');
  assert.match(err.message, / on PNGLosslessOptions\.force$/);
});

test('input detached by an option getter reads as empty', async () => {
  const text = 'Optimize failed Missing data in the file; the file is truncated';
  const detaching = (array) => ({
    get force() {
      structuredClone(array.buffer, { transfer: [array.buffer] });
      return undefined;
    },
  });
  const owned = () => new Uint8Array(taggedPng());
  const syncInput = Buffer.from(owned().buffer);
  assert.equal((await caught(() => losslessCompressPngSync(syncInput, detaching(syncInput)))).message, text);
  const asyncInput = owned();
  assert.equal((await caught(() => losslessCompressPng(asyncInput, detaching(asyncInput)))).message, text);
});

test('a made-up PNG of opaque RGBA narrows to RGB', () => {
  const rows = [];
  for (let y = 0; y < 16; y += 1) {
    const row = [];
    for (let x = 0; x < 32; x += 1) row.push(x * 8, y * 16, (x * y) & 255, 255);
    rows.push(row);
  }
  const input = makePng({ width: 32, height: 16, rows });
  const out = losslessCompressPngSync(input, { force: true });
  assert.notEqual(out[25], 6);
  sameRgba(out, input);
});
