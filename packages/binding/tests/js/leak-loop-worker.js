'use strict';

// Child process of the leak test: runs one call CALLS times after a warm-up and prints how
// much memory grew over the loop: bytes held from the C allocator, the JavaScript heap
// with its external memory, and (for the record) the resident size, which also counts
// freed memory the allocator keeps. Run with --expose-gc so that the figures are taken
// on a collected heap.
const { setImmediate: nextTurn } = require('node:timers/promises');
const { loadModule, loadTestkit, makePng, settleFinalisers } = require('./helpers');

const mod = loadModule();
const { mallocInUse } = loadTestkit();
const { Transformer, compressJpegSync, compressJpeg, losslessCompressPngSync, losslessCompressPng } = mod;
const { pngQuantizeSync, pngQuantize } = mod;

const SIZE = 64;
// A gradient, so that every encoder has work to do.
const png = makePng({
  width: SIZE,
  height: SIZE,
  rows: Array.from({ length: SIZE }, (_, y) => Array.from({ length: SIZE }, (_, x) => [x * 4, y * 4, (x + y) * 2, 128 + x]).flat()),
});
// Few colours, so that the quantiser reaches its quality.
const flat = makePng({
  width: SIZE,
  height: SIZE,
  rows: Array.from({ length: SIZE }, (_, y) => Array(SIZE).fill([(y >> 3) * 32, 0, 0, 255]).flat()),
});
const jpeg = new Transformer(png).jpegSync(90);
const broken = png.subarray(0, png.length - 40);

const resized = () => new Transformer(png).resize(48);

// Each case makes a new Transformer (source, decode cache and wrap included) or a new
// compressor call every time; failing calls go through the error objects.
const OUTPUTS = {
  png: [], jpeg: [80], webp: [75], webpLossless: [], avif: [{ speed: 10 }], bmp: [], ico: [],
  tiff: [], pnm: [], tga: [], rawPixels: [], farbfeld: [],
};
const CASES = {};
for (const [method, args] of Object.entries(OUTPUTS)) {
  CASES[`${method}Sync`] = () => resized()[`${method}Sync`](...args);
  CASES[method] = () => resized()[method](...args);
}
Object.assign(CASES, {
  metadataSync: () => new Transformer(jpeg).metadataSync(true),
  metadata: () => new Transformer(jpeg).metadata(true),
  'metadataSync (broken input)': () => new Transformer(broken).metadataSync(),
  compressJpegSync: () => compressJpegSync(jpeg),
  compressJpeg: () => compressJpeg(jpeg),
  'compressJpegSync (quality 70)': () => compressJpegSync(jpeg, { quality: 70 }),
  losslessCompressPngSync: () => losslessCompressPngSync(png),
  losslessCompressPng: () => losslessCompressPng(png),
  pngQuantizeSync: () => pngQuantizeSync(flat),
  pngQuantize: () => pngQuantize(flat),
  'pngQuantizeSync (broken input)': () => pngQuantizeSync(broken),
});
exports.CASES = Object.keys(CASES);

// Calls go in batches of this many (Promise forms at once); the event loop turns between
// batches, as in a server, so that finalisers can run.
const BATCH = 32;

async function run(call, count) {
  let pending = [];
  for (let i = 0; i < count; i += 1) {
    try {
      const result = call();
      if (result instanceof Promise) pending.push(result.catch(() => {}));
    } catch {
      // Failing calls are part of what is measured.
    }
    if ((i + 1) % BATCH === 0) {
      await Promise.all(pending);
      await nextTurn();
      pending = [];
    }
  }
  await Promise.all(pending);
}

async function settle() {
  await settleFinalisers(global.gc);
  const { rss, heapUsed, external } = process.memoryUsage();
  return { malloc: mallocInUse(), js: heapUsed + external, rss };
}

async function main() {
  const [name, calls] = [process.argv[2], Number(process.argv[3])];
  const call = CASES[name];
  await run(call, Math.max(1000, calls / 5));
  const before = await settle();
  await run(call, calls);
  const after = await settle();
  const growth = Object.fromEntries(Object.keys(after).map((k) => [k, after[k] - before[k]]));
  process.stdout.write(`${JSON.stringify(growth)}\n`);
}

if (require.main === module) main();
