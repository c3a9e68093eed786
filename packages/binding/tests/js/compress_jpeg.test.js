'use strict';

process.env.UV_THREADPOOL_SIZE = '2';
const POOL = 2;

const test = require('node:test');
const assert = require('node:assert/strict');
const { loadModule, loadTestkit, fixture, caught, drainPool, fillPool } = require('./helpers');

const { compressJpeg, compressJpegSync, Transformer } = loadModule();
const kit = loadTestkit();

const pixels = (jpeg) => new Transformer(jpeg).rawPixelsSync();

test('without a quality, or at 100, the transcode keeps every pixel and drops EXIF', async () => {
  const input = fixture('camera_exif.jpg');
  assert.ok(new Transformer(input).metadataSync(true).exif);
  for (const options of [undefined, null, {}, { quality: 100 }, { optimizeScans: true },
    { quality: 100, optimizeScans: false }, 7]) {
    const out = compressJpegSync(input, options);
    assert.deepEqual(pixels(out), pixels(input), JSON.stringify(options));
    assert.equal(new Transformer(out).metadataSync(true).exif, undefined);
  }
  assert.deepEqual(await compressJpeg(input), compressJpegSync(input));
  assert.ok(compressJpegSync(fixture('testorig.jpg')).length < fixture('testorig.jpg').length);
});

test('any other quality re-encodes, using its low 8 bits', async () => {
  const input = fixture('testorig.jpg');
  const same = (a, b) => assert.deepEqual(compressJpegSync(input, { quality: a }), compressJpegSync(input, { quality: b }), `${a} vs ${b}`);
  same(356, 612);
  same(0, 1);
  same(256, 1);
  same(300, 44);
  const q50 = compressJpegSync(input, { quality: 50, optimizeScans: false });
  assert.deepEqual(new Transformer(q50).metadataSync(), { width: 227, height: 149, format: 'jpeg', colorType: 2 });
  assert.notDeepEqual(pixels(q50), pixels(input));
  assert.deepEqual(await compressJpeg(input, { quality: 50 }), q50);
});

test('bad inputs fail with the path\'s own text', async () => {
  const cases = [
    [Buffer.alloc(0), undefined, 'GenericFailure', 'Compress JPEG failed Empty input file'],
    [fixture('basn6a08.png'), undefined, 'GenericFailure', 'Compress JPEG failed Not a JPEG file: starts with 0x89 0x50'],
    [Buffer.alloc(0), { quality: 80 }, 'InvalidArg', /^Load input jpeg image failed /],
  ];
  for (const [input, options, code, message] of cases) {
    for (const run of [() => compressJpegSync(input, options), () => compressJpeg(input, options)]) {
      const err = await caught(run);
      assert.equal(err.code, code);
      if (message instanceof RegExp) assert.match(err.message, message);
      else assert.equal(err.message, message);
    }
  }
  assert.throws(() => compressJpegSync(new Uint8ClampedArray(4)), { message: 'Expected Uint8Array, got Uint8ClampedArray' });
  assert.throws(() => compressJpeg(fixture('testorig.jpg'), { quality: 'high' }), {
    code: 'NumberExpected', message: /on JpegCompressOptions\.quality$/,
  });
  assert.throws(() => compressJpeg(fixture('testorig.jpg'), undefined, 3), { message: 'Wrap AbortSignal failed' });
});

test('the sync form ignores a signal; the async form can be cancelled before it starts', async () => {
  const input = fixture('testorig.jpg');
  const controller = new AbortController();
  controller.abort();
  assert.ok(compressJpegSync(input, undefined, controller.signal).length > 0);

  const blockers = await fillPool(kit, POOL);
  const live = new AbortController();
  const pending = compressJpeg(input, undefined, live.signal);
  live.abort();
  const err = await caught(() => pending);
  assert.equal(err.name, 'AbortError');
  assert.equal(err.code, 'Cancelled');
  await drainPool(kit, blockers);
});

test('the async form does not read an input detached after the call', async () => {
  const jpeg = fixture('testorig.jpg');
  const ab = new ArrayBuffer(jpeg.length);
  new Uint8Array(ab).set(jpeg);
  const pending = compressJpeg(new Uint8Array(ab));
  structuredClone(ab, { transfer: [ab] });
  assert.deepEqual(pixels(await pending), pixels(jpeg));
});
