'use strict';

// Cancellation needs queued tasks: the pool is held busy by the test addon's blocking tasks,
// which share the worker pool with the module.
process.env.UV_THREADPOOL_SIZE = '2';
const POOL = 2;

const test = require('node:test');
const assert = require('node:assert/strict');
const { loadModule, loadTestkit, fixture, caught, drainPool, fillPool, withExifOrientation } = require('./helpers');

const { Transformer } = loadModule();
const kit = loadTestkit();

const GUESS_FAILED = 'Guess format from input image failed The image format could not be determined';

test('metadata reports size, format and decoded colour type, never a null', async () => {
  const cases = [
    ['basn6a08.png', { width: 32, height: 32, format: 'png', colorType: 3 }],
    ['testorig.jpg', { width: 227, height: 149, format: 'jpeg', colorType: 2 }],
    ['hopper.avif', { width: 128, height: 128, format: 'avif', colorType: 3 }],
  ];
  for (const [name, expected] of cases) {
    const t = new Transformer(fixture(name));
    const sync = t.metadataSync();
    assert.deepEqual(sync, expected, name);
    assert.deepEqual(Object.keys(sync), ['width', 'height', 'format', 'colorType']);
    assert.deepEqual(await new Transformer(fixture(name)).metadata(), expected, name);
    assert.deepEqual(t.metadataSync(true), expected, `${name} with exif`);
  }
});

test('EXIF fields are read when asked, then reported by every later call', () => {
  const t = new Transformer(fixture('camera_exif.jpg'));
  const plain = t.metadataSync();
  assert.deepEqual(Object.keys(plain), ['width', 'height', 'format', 'colorType']);
  const withExif = t.metadataSync(true);
  assert.deepEqual(Object.keys(withExif), ['width', 'height', 'exif', 'orientation', 'format', 'colorType']);
  assert.equal(withExif.orientation, 1);
  assert.equal(withExif.exif.Manufacturer, 'FUJIFILM');
  for (const value of Object.values(withExif.exif)) assert.equal(typeof value, 'string');
  assert.deepEqual(t.metadataSync(false), withExif);

  const rotated = new Transformer(withExifOrientation(fixture('testorig.jpg'), 6));
  assert.equal(rotated.metadataSync().orientation, undefined);
  assert.equal(rotated.metadataSync(true).orientation, 6);

  for (const source of [new Transformer(fixture('basn6a08.png')), Transformer.fromRgbaPixels(new Uint8Array(4), 1, 1)]) {
    assert.deepEqual(Object.keys(source.metadataSync(true)), ['width', 'height', 'format', 'colorType']);
  }
});

test('formats are recognised by their leading bytes only', async () => {
  const pad = (head) => Buffer.concat([Buffer.from(head, 'latin1'), Buffer.alloc(32)]);
  const unsupported = (name) => `Decode image failed The image format ${name} is not supported`;
  const cases = [
    [Buffer.alloc(0), GUESS_FAILED],
    [Buffer.from([0x89]), GUESS_FAILED],
    // TGA has no signature.
    [Buffer.from([0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0, 1, 2, 3]), GUESS_FAILED],
    [pad('GIF89a'), unsupported('Gif')],
    [pad('GIF87a'), unsupported('Gif')],
    [pad('\x76\x2f\x31\x01'), unsupported('OpenExr')],
    [pad('farbfeld'), unsupported('Farbfeld')],
    [pad('qoif'), unsupported('Qoi')],
    [pad('\x0a\x07'), unsupported('Pcx')],
    [pad('\x0a\x08'), GUESS_FAILED],
    [pad('\x00\x01\x00\x20ftypavif'), GUESS_FAILED],
  ];
  for (const [bytes, message] of cases) {
    const err = await caught(() => new Transformer(bytes).metadataSync());
    assert.equal(err.message, message, JSON.stringify(bytes.subarray(0, 12).toString('latin1')));
    assert.equal(err.code, 'InvalidArg');
  }
  // AVIF: bytes 2 and 3 are free; WebP: bytes 4 to 7 are free. Both then fail in decoding.
  assert.match((await caught(() => new Transformer(pad('\x00\x00\xab\xcdftypavif')).metadataSync())).message,
    /^Decode avif image failed libavif error: \d+$/);
  assert.match((await caught(() => new Transformer(pad('RIFF\x01\x02\x03\x04WEBP')).metadataSync())).message,
    /^Decode image failed Format error decoding WebP/);
});

test('an AVIF image sequence decodes as its first frame', () => {
  const t = new Transformer(fixture('two_frames.avifs'));
  assert.deepEqual(t.metadataSync(), { width: 16, height: 16, format: 'avif', colorType: 3 });
  const pixels = t.rawPixelsSync();
  for (let i = 0; i < pixels.length; i += 4) {
    const [r, g, b, a] = pixels.subarray(i, i + 4);
    assert.ok(r > 240 && g < 16 && b < 16 && a === 255, `pixel ${i / 4} is ${[r, g, b, a]}, not the red first frame`);
  }
});

test('a truncated file decodes at its size or fails cleanly', async () => {
  for (const name of ['testorig.jpg', 'basn6a08.png', 'hopper.avif']) {
    const bytes = fixture(name);
    const full = new Transformer(bytes).metadataSync();
    for (const cut of [3, 20, 200, bytes.length >> 1, bytes.length - 1]) {
      const t = new Transformer(bytes.subarray(0, cut));
      try {
        const meta = await t.metadata();
        assert.equal(meta.width, full.width, `${name} cut at ${cut}`);
        assert.equal(meta.height, full.height, `${name} cut at ${cut}`);
      } catch (err) {
        assert.equal(err.code, 'InvalidArg');
        assert.match(err.message, /^(Decode image failed |Decode avif image failed|Guess format)/);
      }
    }
  }
});

test('metadata arguments: withExif must be a boolean, and failures throw before any Promise', () => {
  const t = new Transformer(fixture('basn6a08.png'));
  assert.throws(() => t.metadata(1), { code: 'BooleanExpected' });
  assert.throws(() => t.metadataSync('yes'), { code: 'BooleanExpected' });
  assert.throws(() => t.metadata(false, 42), { message: 'Wrap AbortSignal failed' });
  assert.deepEqual(t.metadataSync(null), t.metadataSync(undefined));
});

test('metadata can be cancelled before it starts, and a later call still decodes', async () => {
  const t = new Transformer(fixture('testorig.jpg'));
  const blockers = await fillPool(kit, POOL);
  const controller = new AbortController();
  const first = t.metadata(false, controller.signal);
  const second = t.metadata(true, controller.signal);
  controller.abort();
  for (const promise of [first, second]) {
    const err = await caught(() => promise);
    assert.equal(err.name, 'AbortError');
    assert.equal(err.message, 'AbortError');
    assert.equal(err.code, 'Cancelled');
  }
  await drainPool(kit, blockers);
  assert.equal((await t.metadata()).width, 227);
});

test('concurrent metadata calls on one source agree', async () => {
  const t = new Transformer(fixture('testorig.jpg'));
  const results = await Promise.all(Array.from({ length: 8 }, (_, i) => t.metadata(i % 2 === 0)));
  for (const r of results) assert.deepEqual(r, results[0]);
});
