'use strict';

const path = require('node:path');

const buildDir = path.join(__dirname, '..', '..', '..', '..', 'build', 'release', 'packages', 'binding');

// The module under test and the test-only addon over the same binding layer.
exports.addonPath = process.env.IMGBIND_ADDON || path.join(buildDir, 'image_binding.node');
exports.testkitPath = process.env.IMGBIND_TESTKIT || path.join(buildDir, 'tests', 'imgbind_testkit.node');

exports.loadModule = () => require(exports.addonPath);
exports.loadTestkit = () => require(exports.testkitPath);

const fs = require('node:fs');

exports.fixture = (name) => fs.readFileSync(path.join(__dirname, '..', 'fixtures', name));

// The thrown or rejected error of `fn` (sync or async).
exports.caught = async (fn) => {
  try {
    await fn();
  } catch (err) {
    return err;
  }
  throw new Error('expected a failure');
};

// A JPEG with an EXIF APP1 segment holding only an Orientation entry, placed right after SOI.
exports.withExifOrientation = (jpeg, orientation) => {
  const tiff = Buffer.from([
    0x49, 0x49, 0x2a, 0x00, 0x08, 0x00, 0x00, 0x00, // little-endian header, IFD0 at 8
    0x01, 0x00, // one entry
    0x12, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, orientation, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, // no next IFD
  ]);
  const payload = Buffer.concat([Buffer.from('Exif\0\0', 'latin1'), tiff]);
  const header = Buffer.from([0xff, 0xe1, (payload.length + 2) >> 8, (payload.length + 2) & 0xff]);
  return Buffer.concat([jpeg.subarray(0, 2), header, payload, jpeg.subarray(2)]);
};

const zlib = require('node:zlib');

// A square SVG document of `size` user units around `body`.
exports.svgOf = (body, size = 10) => `<svg xmlns="http://www.w3.org/2000/svg" width="${size}" height="${size}">${body}</svg>`;

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

// The CRC-32 of PNG chunks; zlib.crc32 needs a newer Node than the package declares.
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
exports.crc32 = crc32;

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

// A minimal non-interlaced PNG: `rows` are the unfiltered sample bytes of each row, or
// `idat` the image data as it is stored; `palette` (RGB bytes) becomes a PLTE chunk.
exports.makePng = ({ width, height, bitDepth = 8, colorType = 6, rows, idat, palette }) => {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = bitDepth;
  ihdr[9] = colorType;
  const data = idat ?? zlib.deflateSync(Buffer.concat(rows.map((row) => Buffer.concat([Buffer.from([0]), Buffer.from(row)]))));
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    ...(palette ? [chunk('PLTE', Buffer.from(palette))] : []),
    chunk('IDAT', data),
    chunk('IEND', Buffer.alloc(0)),
  ]);
};

const { setImmediate: nextTurn } = require('node:timers/promises');

// Holds every thread of a worker pool of `size` busy with the test addon's blocking tasks,
// so that the tasks started next stay queued; `drainPool` lets the blockers finish.
exports.fillPool = async (kit, size) => {
  kit.closeGate();
  const blockers = [];
  for (let i = 0; i < size; i += 1) blockers.push(kit.runTask('block', 0));
  while (kit.counters().blockersRunning < size) await nextTurn();
  return blockers;
};

exports.drainPool = async (kit, blockers) => {
  kit.openGate();
  await Promise.all(blockers);
};

// Native memory of collected objects is let go by finalisers, which run after a
// collection and sometimes a turn of the event loop later; `gc` is the engine's collector.
exports.settleFinalisers = async (gc) => {
  for (let i = 0; i < 4; i += 1) {
    gc();
    await nextTurn();
  }
};

// Under the sanitizer build memory figures say nothing about the module (shadow memory,
// quarantine) and everything runs several times slower.
exports.sanitized = Boolean(process.env.ASAN_OPTIONS);

const os = require('node:os');
const assert = require('node:assert/strict');
const { execFile } = require('node:child_process');
const { promisify } = require('node:util');

const runFile = promisify(execFile);

// Runs each case ({ name, make, call }) in a child process of its own (bounds-worker.js),
// `parallel` at a time, so that each input's peak memory is measured alone; `judge(c, r)`
// lists the problems with the outcome r of case c, and the test fails with all of them.
exports.runInChildProcesses = async (t, cases, judge, { parallel = 1 } = {}) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'bounds-'));
  const queue = cases.map((c, i) => [i, c]);
  const problems = [];
  const worker = async () => {
    for (let item = queue.shift(); item; item = queue.shift()) {
      const [i, c] = item;
      const file = path.join(dir, `${i}.bin`);
      fs.writeFileSync(file, c.make());
      const { stdout } = await runFile(process.execPath, [path.join(__dirname, 'bounds-worker.js'), file, c.call], { env: process.env });
      fs.rmSync(file);
      const r = JSON.parse(stdout);
      t.diagnostic(`${c.name}: ${r.ok ? 'succeeded' : `${r.code} ${r.message}`}; peak grew ${Math.round(r.grownKiB / 1024)} MiB in ${Math.round(r.ms)} ms (${Math.round(r.cpuMs)} ms of processor time)`);
      problems.push(...judge(c, r));
    }
  };
  await Promise.all(Array.from({ length: parallel }, worker));
  fs.rmSync(dir, { recursive: true });
  assert.deepEqual(problems, []);
};
