'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { loadModule, fixture, caught, makePng, withExifOrientation } = require('./helpers');

const { Transformer, ResizeFit, Orientation } = loadModule();

// A w×h RGBA image with distinct pixels.
function rgba(w, h, seed = 1) {
  const px = new Uint8Array(w * h * 4);
  for (let i = 0; i < px.length; i += 1) px[i] = (i * 37 + seed * 11) & 0xff;
  for (let i = 3; i < px.length; i += 4) px[i] = 255;
  return px;
}

const size = (bytes) => {
  const { width, height } = new Transformer(bytes).metadataSync();
  return `${width}x${height}`;
};

test('lossless outputs round-trip the pixels exactly', () => {
  // Translucent but never fully transparent, so that every format keeps all four channels.
  const px = rgba(7, 5);
  for (let i = 3; i < px.length; i += 4) px[i] = 1 + ((i * 13) % 254);
  const t = Transformer.fromRgbaPixels(px, 7, 5);
  for (const method of ['pngSync', 'webpLosslessSync', 'tiffSync', 'bmpSync', 'pnmSync', 'icoSync']) {
    const out = t[method]();
    assert.deepEqual([...new Transformer(out).rawPixelsSync()], [...px], method);
  }
  for (const options of [{ compressionType: 2, filterType: 5 }, { compressionType: 1, filterType: 4 }]) {
    assert.deepEqual([...new Transformer(t.pngSync(options)).rawPixelsSync()], [...px]);
  }
});

test('every format has a Promise form equal to its Sync twin', async () => {
  const t = new Transformer(fixture('testorig.jpg')).resize(60);
  const pairs = [
    ['png', 'pngSync'], ['jpeg', 'jpegSync'], ['webp', 'webpSync'], ['webpLossless', 'webpLosslessSync'],
    ['bmp', 'bmpSync'], ['ico', 'icoSync'], ['tiff', 'tiffSync'], ['pnm', 'pnmSync'], ['tga', 'tgaSync'],
  ];
  for (const [async, sync] of pairs) {
    assert.deepEqual(await t[async](), t[sync](), async);
  }
  assert.equal(size(await t.avif({ speed: 10 })), '60x39');
  assert.equal((await t.rawPixels()).length, 60 * 39 * 3);
});

test('quality defaults to 90 and bad options throw before any Promise', () => {
  const t = new Transformer(fixture('testorig.jpg'));
  for (const method of ['webpSync', 'jpegSync']) {
    assert.deepEqual(t[method](), t[method](90));
    assert.deepEqual(t[method](null), t[method](90));
  }
  assert.throws(() => t.png({ compressionType: 7 }), {
    code: 'InvalidArg', message: 'value `7` does not match any variant of enum `CompressionType` on PngEncodeOptions.compressionType',
  });
  assert.throws(() => t.webp('high'), { code: 'NumberExpected' });
  assert.throws(() => t.avif({ speed: null }), { message: /on AvifConfig\.speed$/ });
});

test('encoder refusals and the farbfeld output fail with their texts', async () => {
  const t = new Transformer(fixture('testorig.jpg'));
  assert.throws(() => t.webpSync(101), { code: 'InvalidArg', message: 'Borrowed data should not be null' });
  const farbfeld = 'Encode to [Farbfeld] error The image format `Farbfeld` is not supported';
  assert.throws(() => t.farbfeldSync(), { code: 'InvalidArg', message: farbfeld });
  assert.equal((await caught(() => t.farbfeld())).message, farbfeld);
  const broken = new Transformer(Buffer.from('nothing'));
  assert.match((await caught(() => broken.farbfeld())).message, /^Guess format from input image failed/);
});

test('resize geometry, fit and crop give their sizes', () => {
  const src = (w, h) => Transformer.fromRgbaPixels(rgba(w, h), w, h);
  assert.equal(size(src(48, 27).resize(800).pngSync()), '800x449');
  assert.equal(size(src(40, 30).resize(20, 20, undefined, ResizeFit.Fill).pngSync()), '20x20');
  assert.equal(size(src(40, 30).resize(20, 20, undefined, ResizeFit.Inside).pngSync()), '20x15');
  assert.equal(size(src(40, 30).resize(20, 20).pngSync()), '20x20');
  assert.equal(size(src(40, 30).fastResize({ width: 20 }).pngSync()), '20x15');
  assert.equal(size(src(40, 30).crop(5, 5, 10, 8).pngSync()), '10x8');
  // The Cover cut of a very wide image allocates only the cut.
  assert.equal(size(src(1000, 1).resize(1000, 1000).pngSync()), '1000x1000');
});

test('the EXIF orientation is applied only when rotate was asked for', () => {
  const jpeg = withExifOrientation(fixture('testorig.jpg'), Orientation.Rotate90Cw);
  assert.equal(size(new Transformer(jpeg).pngSync()), '227x149');
  assert.equal(size(new Transformer(jpeg).rotate().pngSync()), '149x227');
  assert.equal(size(new Transformer(fixture('testorig.jpg')).rotate(Orientation.Rotate270Cw).pngSync()), '149x227');
  // An explicit orientation wins over the EXIF one.
  assert.equal(size(new Transformer(jpeg).rotate(Orientation.Rotate180).pngSync()), '227x149');
});

test('operations run in their fixed order whatever the order of the calls', () => {
  const px = rgba(6, 4);
  const a = Transformer.fromRgbaPixels(px, 6, 4).invert().brighten(10).grayscale().pngSync();
  const b = Transformer.fromRgbaPixels(px, 6, 4).grayscale().brighten(10).invert().pngSync();
  assert.deepEqual(a, b);
});

test('outputs start from the cached image and from the operations recorded at call time', async () => {
  const t = Transformer.fromRgbaPixels(rgba(8, 8), 8, 8);
  const pending = t.png();
  t.invert();
  assert.deepEqual(await pending, Transformer.fromRgbaPixels(rgba(8, 8), 8, 8).pngSync());
  assert.deepEqual([...t.rawPixelsSync()], [...rgba(8, 8)]);
  assert.notDeepEqual([...(await t.rawPixels())], [...rgba(8, 8)]);
});

test('pixel operations give exactly W x H pixels whatever surplus the RGBA input carried', async () => {
  // fromRgbaPixels keeps bytes past the pixels; an operation's result must not.
  const exact = rgba(2, 1);
  const longer = Uint8Array.from([...exact, 99, 98, 97, 96, 95]);
  const ops = [
    ['adjustContrast', (t) => t.adjustContrast(30)],
    ['brighten', (t) => t.brighten(-20)],
    ['huerotate', (t) => t.huerotate(120)],
    ['unsharpen', (t) => t.unsharpen(1, 0)],
    ['grayscale', (t) => t.grayscale()],
  ];
  for (const [name, op] of ops) {
    const want = op(Transformer.fromRgbaPixels(exact, 2, 1));
    const got = op(Transformer.fromRgbaPixels(longer, 2, 1));
    assert.deepEqual(await got.rawPixels(), await want.rawPixels(), name);
    assert.deepEqual(got.avifSync({ speed: 10, threads: 1 }), want.avifSync({ speed: 10, threads: 1 }), name);
    assert.deepEqual(got.pngSync(), want.pngSync(), name);
  }
  // With no operation the stored bytes come back as given.
  assert.equal((await Transformer.fromRgbaPixels(longer, 2, 1).rawPixels()).length, 13);
});

test('overlays are drawn at their positions, clipped at the edges', () => {
  const red = makePng({ width: 1, height: 1, rows: [[255, 0, 0, 255]] });
  const base = new Uint8Array(2 * 2 * 4).fill(0);
  for (let i = 3; i < base.length; i += 4) base[i] = 255;
  const t = Transformer.fromRgbaPixels(base, 2, 2).overlay(red, 1, 0).overlay(red, -1, 0).overlay(red, 5, 5);
  const px = new Transformer(t.pngSync()).rawPixelsSync();
  assert.deepEqual([...px], [0, 0, 0, 255, 255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255]);
});

test('setters record, chain and reject bad arguments without changing the record', () => {
  const t = new Transformer(fixture('testorig.jpg'));
  assert.equal(t.resize(100).blur(1).crop(0, 0, 10, 10), t);
  const cases = [
    [() => t.rotate(9), 'InvalidArg', 'value `9` does not match any variant of enum `Orientation`'],
    [() => t.rotate(0), 'InvalidArg', 'value `0` does not match any variant of enum `Orientation`'],
    [() => t.resize({ height: 50 }), 'InvalidArg', 'Value is non of these types `uint32_t`, `ResizeOptions`, '],
    [() => t.resize('wide'), 'InvalidArg', 'Value is non of these types `uint32_t`, `ResizeOptions`, '],
    [() => t.resize({ width: 100, height: 50 }, 'x'), 'NumberExpected', /String/],
    [() => t.fastResize({}), 'InvalidArg', 'Missing field `width`'],
    [() => t.fastResize({ width: 10, filter: 6 }), 'InvalidArg',
      'value `6` does not match any variant of enum `FastResizeFilter` on FastResizeOptions.filter'],
    [() => t.fastResize({ width: 10, fit: 3 }), 'InvalidArg',
      'value `3` does not match any variant of enum `ResizeFit` on FastResizeOptions.fit'],
    [() => t.filter3x3([1, 2, 3, 4, 5, 6, 7, 8]), 'InvalidArg', 'filter must be 3 x 3'],
    [() => t.filter3x3([]), 'InvalidArg', 'filter must be 3 x 3'],
    [() => t.filter3x3([1, 2, 3, 4, 5, 6, 7, 8, 9, 'x']), 'NumberExpected', /String/],
    [() => t.crop(1, 2), 'NumberExpected', /Undefined/],
    [() => t.overlay(new Uint8ClampedArray(4), 0, 0), 'InvalidArg', 'Expected Uint8Array, got Uint8ClampedArray'],
    [() => t.overlay(Buffer.from([1]), 'left', 0), 'NumberExpected', /String/],
  ];
  for (const [call, code, message] of cases) {
    assert.throws(call, (err) => {
      assert.equal(err.code, code);
      if (message instanceof RegExp) assert.match(err.message, message);
      else assert.equal(err.message, message);
      return true;
    });
  }
  // The failed calls left the record as the successful ones set it.
  assert.equal(size(t.pngSync()), '10x10');
});
