'use strict';

// Hostile headers and decompression bombs, each in a child process of its own: those
// over the decoding limit fail before allocating for it, those under it decode within the
// limit plus a bounded working set, and every failure is an ordinary error.
const test = require('node:test');
const zlib = require('node:zlib');
const { makePng, runInChildProcesses, sanitized, svgOf } = require('./helpers');

const MiB = 1024;  // in KiB, as the peak resident size is given
const LIMIT = 512 * MiB;
// What a refused input may cost: the file, the library's state, a header's worth of work.
const REFUSED = 64 * MiB;
// On top of the decoding limit: one scaled copy, encoder state and the runtime's own.
const WORKING_SET = 256 * MiB;

const u32le = (...values) => Buffer.from(new Uint32Array(values).buffer);
const u16be = (v) => Buffer.from([v >> 8, v & 0xff]);

const png = (width, height, colorType, idat) => makePng({ width, height, colorType, idat });

// A little-endian TIFF of one 8-bit grey strip.
function tiff(width, height, compression, strip, byteCount = strip.length) {
  const entries = [
    [256, 4, width], [257, 4, height], [258, 3, 8], [259, 3, compression], [262, 3, 1],
    [273, 4, 0], [277, 3, 1], [278, 4, height], [279, 4, byteCount],
  ];
  const ifdSize = 2 + entries.length * 12 + 4;
  const ifd = Buffer.alloc(ifdSize);
  ifd.writeUInt16LE(entries.length, 0);
  entries.forEach(([tag, type, value], i) => {
    const at = 2 + i * 12;
    ifd.writeUInt16LE(tag, at);
    ifd.writeUInt16LE(type, at + 2);
    ifd.writeUInt32LE(1, at + 4);
    ifd.writeUInt32LE(tag === 273 ? 8 + ifdSize : value, at + 8);
  });
  return Buffer.concat([Buffer.from('49492a0008000000', 'hex'), ifd, strip]);
}

// SOI, one quantisation table and a frame header; decoders size everything from the frame.
function jpeg(marker, width, height) {
  const dqt = Buffer.concat([Buffer.from([0xff, 0xdb, 0, 67, 0]), Buffer.alloc(64, 1)]);
  const sof = Buffer.from([0xff, marker, 0, 17, 8, ...u16be(height), ...u16be(width), 3, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0]);
  const sos = Buffer.from([0xff, 0xda, 0, 12, 3, 1, 0, 2, 0, 3, 0, 0, 0, 0]);
  return Buffer.concat([Buffer.from([0xff, 0xd8]), dqt, sof, sos, Buffer.alloc(64), Buffer.from([0xff, 0xd9])]);
}

// A gzip member whose trailer understates its inflated size.
function understated(gzip) {
  gzip.writeUInt32LE(100, gzip.length - 4);
  return gzip;
}

function billionLaughs() {
  let dtd = '<!ENTITY a0 "ha">';
  for (let i = 1; i < 10; i += 1) dtd += `<!ENTITY a${i} "${`&a${i - 1};`.repeat(10)}">`;
  return `<?xml version="1.0"?><!DOCTYPE svg [${dtd}]>${svgOf('<desc>&a9;</desc>')}`;
}

function dds(width, height) {
  const header = Buffer.alloc(124);
  header.writeUInt32LE(124, 0);
  header.writeUInt32LE(0x1007, 4);
  header.writeUInt32LE(height, 8);
  header.writeUInt32LE(width, 12);
  header.writeUInt32LE(32, 72);
  header.writeUInt32LE(4, 76);
  header.write('DXT1', 80, 'latin1');
  header.writeUInt32LE(0x1000, 104);
  return Buffer.concat([Buffer.from('DDS '), header, Buffer.alloc(4096)]);
}

function bmp(width, height) {
  const info = Buffer.concat([u32le(40, width, height), Buffer.from([1, 0, 24, 0]), u32le(0, 0, 2835, 2835, 0, 0)]);
  return Buffer.concat([Buffer.from('BM'), u32le(54 + 4096, 0, 54), info, Buffer.alloc(4096)]);
}

function ico(entry) {
  const dir = Buffer.concat([Buffer.from([0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 32, 0]), u32le(entry.length, 22)]);
  return Buffer.concat([dir, entry]);
}

const webpLossless = (width, height) => {
  const bits = (width - 1) | ((height - 1) << 14);
  const payload = Buffer.concat([Buffer.from([0x2f]), u32le(bits >>> 0), Buffer.alloc(64)]);
  return Buffer.concat([Buffer.from('RIFF'), u32le(payload.length + 12), Buffer.from('WEBPVP8L'), u32le(payload.length), payload]);
};

let big;
const bigPng = () => {
  big ??= png(11000, 11000, 6, zlib.deflateSync(Buffer.alloc(11000 * 44001)));
  return big;
};

// [name, input maker, call, 'fails' | 'decodes' | 'either', bound in KiB where the
// default (REFUSED, or the limit and working set for a decoded image) does not fit]
const CASES = [
  ['PNG header of 30000 x 30000 RGBA', () => png(30000, 30000, 6, zlib.deflateSync(Buffer.alloc(1 << 20))), 'metadata', 'fails'],
  ['PNG of 8192 x 8192 grey zeros, 64 MiB from 64 KiB', () => png(8192, 8192, 0, zlib.deflateSync(Buffer.alloc(8192 * 8193))), 'resizeJpeg', 'decodes'],
  ['PNG of 11000 x 11000 RGBA zeros, 462 MiB decoded', bigPng, 'resizeJpeg', 'decodes'],
  // The decoded image and the filtered rows the deflate stream is made from; no copy of
  // the unchanged image, no zeroed worst-case output.
  ['PNG of 11000 x 11000 RGBA zeros, encoded again as PNG', bigPng, 'png', 'decodes', 2 * LIMIT],
  // The same with the rotated image between them.
  ['PNG of 11000 x 11000 RGBA zeros, turned and encoded again as PNG', bigPng, 'rotatedPng', 'decodes', 3 * LIMIT],
  ['PNG of 16 x 16 whose image data inflates to 256 MiB', () => png(16, 16, 6, zlib.deflateSync(Buffer.alloc(256 << 20))), 'metadata', 'either'],
  ['TIFF header of 100000 x 100000', () => tiff(100000, 100000, 8, zlib.deflateSync(Buffer.alloc(1 << 20))), 'metadata', 'fails'],
  ['TIFF of 16384 x 16384 grey zeros in one deflate strip', () => tiff(16384, 16384, 8, zlib.deflateSync(Buffer.alloc(16384 * 16384))), 'resizeJpeg', 'decodes'],
  ['TIFF of 16 x 16 whose strip claims 4 GiB', () => tiff(16, 16, 1, Buffer.alloc(256), 0xfffffff0), 'metadata', 'either'],
  ['gzip SVG that inflates to 256 MiB', () => zlib.gzipSync(svgOf(' '.repeat(256 << 20))), 'svg', 'fails'],
  // The 64 MiB of text are inflated before the stream is given up.
  ['gzip SVG that inflates to 256 MiB and says 100 bytes', () => understated(zlib.gzipSync(svgOf(' '.repeat(256 << 20)))), 'svg', 'fails', 64 * MiB + REFUSED],
  ['SVG with nested entities (a billion laughs)', () => Buffer.from(billionLaughs()), 'svg', 'either'],
  ['SVG of 100000 x 100000', () => Buffer.from(svgOf('<rect width="10" height="10"/>', 100000)), 'svg', 'fails'],
  ['progressive JPEG header of 11000 x 11000', () => jpeg(0xc2, 11000, 11000), 'metadata', 'fails'],
  ['baseline JPEG header of 65000 x 65000', () => jpeg(0xc0, 65000, 65000), 'metadata', 'fails'],
  ['progressive JPEG header of 11000 x 11000 to the transcoder', () => jpeg(0xc2, 11000, 11000), 'compressJpeg', 'fails'],
  ['lossless WebP header of 16384 x 16384', () => webpLossless(16384, 16384), 'metadata', 'fails'],
  ['BMP header of 30000 x 30000', () => bmp(30000, 30000), 'metadata', 'fails'],
  ['PNM header of 30000 x 30000', () => Buffer.concat([Buffer.from('P6\n30000 30000\n255\n'), Buffer.alloc(4096)]), 'metadata', 'fails'],
  ['HDR header of 30000 x 30000', () => Buffer.concat([Buffer.from('#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 30000 +X 30000\n'), Buffer.alloc(4096)]), 'metadata', 'fails'],
  ['DDS header of 65536 x 65536 DXT1', () => dds(65536, 65536), 'metadata', 'fails'],
  ['ICO holding a PNG of 30000 x 30000', () => ico(png(30000, 30000, 6, zlib.deflateSync(Buffer.alloc(4096)))), 'metadata', 'fails'],
  ['PNG header of 30000 x 30000 to the optimiser', () => png(30000, 30000, 6, zlib.deflateSync(Buffer.alloc(1 << 20))), 'losslessPng', 'fails'],
  ['PNG header of 30000 x 30000 to the quantiser', () => png(30000, 30000, 6, zlib.deflateSync(Buffer.alloc(1 << 20))), 'quantise', 'fails'],
  // Raw pixels over the decoding limit: work whose result is no larger than the input the
  // caller gave is done (the input, the cached copy and the result); growth is refused.
  ['RGBA pixels of 12000 x 12000, half turn', () => Buffer.from('12000'), 'rgbaTurned', 'decodes', 3 * LIMIT],
  ['RGBA pixels of 12000 x 12000, cropped by a pixel all round', () => Buffer.from('12000'), 'rgbaCropped', 'decodes', 3 * LIMIT],
  ['RGBA pixels of 12000 x 12000, resized to twice the width', () => Buffer.from('12000'), 'rgbaDoubled', 'fails', 2 * LIMIT],
  ['PNG of 8192 x 8192 grey zeros to the optimiser', () => png(8192, 8192, 0, zlib.deflateSync(Buffer.alloc(8192 * 8193))), 'losslessPng', 'decodes'],
];

test('hostile sizes and decompression bombs stay within the memory bounds', { timeout: 600000 }, async (t) => {
  const cases = CASES.map(([name, make, call, expected, bound]) => ({ name, make, call, expected, bound }));
  const judge = ({ name, expected, bound: caseBound }, r) => {
    const problems = [];
    if (expected === 'fails' && r.ok) problems.push(`${name}: decoded`);
    if (expected === 'decodes' && !r.ok) problems.push(`${name}: ${r.message}`);
    if (!r.ok && !['InvalidArg', 'GenericFailure'].includes(r.code)) problems.push(`${name}: ${r.code} ${r.message}`);
    const bound = caseBound ?? (r.ok && expected === 'decodes' ? LIMIT + WORKING_SET : REFUSED);
    if (!sanitized && r.grownKiB > bound) problems.push(`${name}: peak grew ${r.grownKiB} KiB, bound ${bound} KiB`);
    return problems;
  };
  // Two at a time keeps the decoding cases' peaks off each other's.
  await runInChildProcesses(t, cases, judge, { parallel: 2 });
});

// ---- AVIF sizes and grids, progressive JPEG scans --------------------------------------
// Each case in its own child process as above, with its wall time held to a ceiling that
// only catches the cases that used to take minutes (alone they now take a second or two,
// ten times that and more on a machine loaded with other test runs).

const { loadModule } = require('./helpers');

const CEILING_MS = 60000;

// [name, input maker, call, error message pattern | 'decodes', bound in KiB (REFUSED)]
function runIsolated(t, cases) {
  const judge = ({ name, expected, bound }, r) => {
    const problems = [];
    if (expected instanceof RegExp ? r.ok || !expected.test(r.message) : !r.ok) {
      problems.push(`${name}: ${r.ok ? 'decoded' : r.message}`);
    }
    if (!sanitized && r.grownKiB > bound) problems.push(`${name}: peak grew ${r.grownKiB} KiB, bound ${bound} KiB`);
    if (!sanitized && r.ms > CEILING_MS) problems.push(`${name}: took ${Math.round(r.ms)} ms`);
    return problems;
  };
  const named = cases.map(([name, make, call, expected, bound = REFUSED]) => ({ name, make, call, expected, bound }));
  return runInChildProcesses(t, named, judge);
}

// ISO boxes: a plain box, a full box (version and flags first) and the body of the first
// box of a type among those that fill `bytes`.
const u32be = (v) => Buffer.from([v >>> 24, (v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff]);
const isoBox = (type, ...parts) => {
  const body = Buffer.concat(parts);
  return Buffer.concat([u32be(body.length + 8), Buffer.from(type, 'latin1'), body]);
};
const fullBox = (type, version, ...parts) => isoBox(type, Buffer.from([version, 0, 0, 0]), ...parts);
function boxBody(bytes, type) {
  for (let at = 0; at + 8 <= bytes.length; at += bytes.readUInt32BE(at)) {
    if (bytes.toString('latin1', at + 4, at + 8) === type) return bytes.subarray(at + 8, at + bytes.readUInt32BE(at));
  }
  return undefined;
}

// The module's own AVIF of a flat square, and the parts a grid reuses: its properties and
// the AV1 data of its one item.
function avifTile(side, alpha = false) {
  const { Transformer } = loadModule();
  const rgba = Buffer.alloc(side * side * 4, 200);
  if (alpha) for (let i = 3; i < rgba.length; i += 4) rgba[i] = i & 0xff;
  const avif = Transformer.fromRgbaPixels(rgba, side, side).avifSync({ speed: 10 });
  const meta = boxBody(avif, 'meta').subarray(4);
  const ipco = boxBody(boxBody(meta, 'iprp'), 'ipco');
  const iloc = boxBody(meta, 'iloc');  // version 0, 4-byte offsets and lengths, no base
  const offset = iloc.readUInt32BE(14);
  return { avif, ipco, av1: avif.subarray(offset, offset + iloc.readUInt32BE(18)) };
}

// The ispe boxes (every item's size) of a small AVIF, rewritten to width x height.
function avifClaiming(avif, width, height) {
  const patched = Buffer.from(avif);
  for (let at = patched.indexOf('ispe'); at >= 0; at = patched.indexOf('ispe', at + 4)) {
    patched.writeUInt32BE(width, at + 8);
    patched.writeUInt32BE(height, at + 12);
  }
  return patched;
}

// An AVIF whose primary item is a grid of rows x cols tiles that all point to the same AV1
// data: a few hundred thousand pixels of file for every tile libavif decodes.
function avifGrid(side, rows, cols) {
  const tile = avifTile(side);
  const props = [];
  for (let at = 0; at < tile.ipco.length; at += tile.ipco.readUInt32BE(at)) props.push(tile.ipco.subarray(at, at + tile.ipco.readUInt32BE(at)));
  const propIndex = (type) => 2 + props.findIndex((p) => p.toString('latin1', 4, 8) === type);
  const n = rows * cols;
  const ids = Array.from({ length: n }, (_, i) => i + 2);
  const grid = Buffer.concat([Buffer.from([0, 1, rows - 1, cols - 1]), u32be(side * cols), u32be(side * rows)]);
  const gridIspe = fullBox('ispe', 0, u32be(side * cols), u32be(side * rows));
  const ipma = fullBox('ipma', 0, u32be(n + 1), u16be(1), Buffer.from([2, 1, propIndex('pixi')]),
    ...ids.map((id) => Buffer.concat([u16be(id), Buffer.from([3, propIndex('ispe'), 0x80 | propIndex('av1C'), propIndex('pixi')])])));
  const infe = (id, type) => fullBox('infe', 2, u16be(id), u16be(0), Buffer.from(`${type}\0`, 'latin1'));
  const entry = (id, offset, length) => Buffer.concat([u16be(id), u16be(0), u16be(1), u32be(offset), u32be(length)]);
  const metaAt = (dataAt) => fullBox('meta', 0,
    fullBox('hdlr', 0, u32be(0), Buffer.from('pict'), Buffer.alloc(13)),
    fullBox('pitm', 0, u16be(1)),
    fullBox('iloc', 0, Buffer.from([0x44, 0]), u16be(n + 1), entry(1, dataAt, grid.length),
      ...ids.map((id) => entry(id, dataAt + grid.length, tile.av1.length))),
    fullBox('iinf', 0, u16be(n + 1), infe(1, 'grid'), ...ids.map((id) => infe(id, 'av01'))),
    fullBox('iref', 0, isoBox('dimg', u16be(1), u16be(n), ...ids.map(u16be))),
    isoBox('iprp', isoBox('ipco', gridIspe, ...props), ipma));
  const ftyp = isoBox('ftyp', Buffer.from('avif'), u32be(0), Buffer.from('avifmif1miaf'));
  const dataAt = ftyp.length + metaAt(0).length + 8;
  return Buffer.concat([ftyp, metaAt(dataAt), isoBox('mdat', grid, tile.av1)]);
}

const AVIF_REFUSED = /^Decode avif image failed /;

test('AVIF files are refused before libavif allocates for a size past the decoding limit', { timeout: 600000 }, async (t) => {
  await runIsolated(t, [
    ['AVIF of 16 x 16 whose ispe says 16384 x 16384', () => avifClaiming(avifTile(16).avif, 16384, 16384), 'metadata', AVIF_REFUSED],
    ['AVIF of 16 x 16 with alpha whose ispe says 16384 x 16384', () => avifClaiming(avifTile(16, true).avif, 16384, 16384), 'metadata', AVIF_REFUSED],
    ['AVIF grid of 64 x 64 tiles of 256 x 256, 16384 x 16384', () => avifGrid(256, 64, 64), 'metadata', AVIF_REFUSED],
    // Within the pixel limit, but libavif keeps a decoder for every tile.
    ['AVIF grid of 64 x 64 tiles of 64 x 64, 4096 x 4096', () => avifGrid(64, 64, 64), 'metadata', AVIF_REFUSED],
    ['AVIF grid of 32 x 32 tiles of 64 x 64, 2048 x 2048', () => avifGrid(64, 32, 32), 'resizeJpeg', 'decodes', LIMIT + WORKING_SET],
    ['AVIF grid of 4 x 4 tiles of 256 x 256', () => avifGrid(256, 4, 4), 'resizeJpeg', 'decodes', LIMIT + WORKING_SET],
  ]);
});

// Marker segments of a JPEG, each SOS with the entropy-coded data behind it.
function jpegSegments(jpeg) {
  const segments = [];
  for (let at = 2; at < jpeg.length;) {
    const marker = jpeg[at + 1];
    let end = marker === 0xd9 ? at + 2 : at + 2 + jpeg.readUInt16BE(at + 2);
    if (marker === 0xda) {
      while (end + 1 < jpeg.length && !(jpeg[end] === 0xff && jpeg[end + 1] !== 0 && (jpeg[end + 1] & 0xf8) !== 0xd0)) end += 1;
    }
    segments.push(jpeg.subarray(at, end));
    at = end;
  }
  return segments;
}

// A real progressive JPEG (the module's own, transcoded) made grey and side x side, its
// tables kept and its first DC scan repeated `scans` times without data: the decoder
// passes over every block of the image for each one. `frame` 0xca marks it arithmetic
// coded, whose decoder goes on decoding past the end of the data.
function repeatedDcScans(side, scans, frame = 0xc2) {
  const { Transformer, compressJpegSync } = loadModule();
  const small = Transformer.fromRgbaPixels(Buffer.alloc(16 * 16 * 4, 128), 16, 16).jpegSync(90);
  const segments = jpegSegments(compressJpegSync(small));
  const firstScan = segments.findIndex((s) => s[1] === 0xda);
  const tables = segments.slice(0, firstScan).map((s) => {
    if (s[1] !== 0xc2) return s;
    return Buffer.concat([Buffer.from([0xff, frame, 0, 11, 8]), u16be(side), u16be(side), Buffer.from([1]), s.subarray(10, 13)]);
  });
  const dc = segments[firstScan];
  const dcScan = Buffer.from([0xff, 0xda, 0, 8, 1, dc[5], dc[6], 0, 0, 0]);
  return Buffer.concat([Buffer.from([0xff, 0xd8]), ...tables, ...Array(scans).fill(dcScan), Buffer.from([0xff, 0xd9])]);
}

const TOO_MANY_SCANS = /too many progressive scans$/;

test('progressive JPEGs with thousands of scans fail within seconds on every path', { timeout: 600000 }, async (t) => {
  const cases = [];
  const shapes = [
    [4096, 10000, TOO_MANY_SCANS], [8192, 10000, TOO_MANY_SCANS], [8192, 10000, TOO_MANY_SCANS, 0xca],
    [64, 501, TOO_MANY_SCANS], [64, 500, 'decodes'], [4096, 240, 'decodes'],
  ];
  for (const [side, scans, expected, frame] of shapes) {
    const kind = frame ? 'arithmetic-coded' : 'Huffman-coded';
    // All three paths share the limit; the slow arithmetic decoder is shown on one.
    for (const call of frame ? ['metadata'] : ['metadata', 'compressJpeg', 'reencodeJpeg']) {
      cases.push([`grey ${side} x ${side} ${kind} progressive JPEG with ${scans} DC scans, ${call}`, () => repeatedDcScans(side, scans, frame), call, expected, LIMIT]);
    }
  }
  await runIsolated(t, cases);
});
