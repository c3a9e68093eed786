'use strict';

// One worker thread, so a task queued behind a running one is still waiting when its
// signal aborts.
process.env.UV_THREADPOOL_SIZE = '1';

const test = require('node:test');
const assert = require('node:assert/strict');
const { loadModule, fixture, caught, makePng } = require('./helpers');

const { pngQuantizeSync, pngQuantize } = loadModule();

// Smooth colour and alpha ramps: many colours, easy to quantise well.
function rgbaRamp(width, height) {
  const rows = [];
  for (let y = 0; y < height; y += 1) {
    const row = [];
    for (let x = 0; x < width; x += 1) {
      row.push((x * 255) / (width - 1), (y * 255) / (height - 1), 90, 128 + (x * 127) / (width - 1));
    }
    rows.push(row.map(Math.round));
  }
  return makePng({ width, height, rows });
}

function header(png) {
  return { width: png.readUInt32BE(16), height: png.readUInt32BE(20), bitDepth: png[24], colorType: png[25] };
}

function assertError(err, code, message) {
  assert.ok(err instanceof Error);
  assert.equal(err.code, code);
  assert.equal(err.message, message);
}

const ramp = rgbaRamp(48, 32);

test('an RGBA PNG comes back as a palette PNG of the same size, in both forms', async () => {
  for (const out of [pngQuantizeSync(ramp), await pngQuantize(ramp)]) {
    assert.ok(Buffer.isBuffer(out));
    assert.deepEqual(header(out), { width: 48, height: 32, bitDepth: 8, colorType: 3 });
  }
  const fromFixture = pngQuantizeSync(fixture('basn6a08.png'), { minQuality: 0 });
  assert.equal(header(fromFixture).colorType, 3);
});

test('PNGs that are not 8-bit RGBA come back byte for byte, whatever the options', async () => {
  const inputs = [
    makePng({ width: 2, height: 1, colorType: 2, rows: [[1, 2, 3, 4, 5, 6]] }),
    makePng({ width: 2, height: 1, colorType: 0, rows: [[7, 8]] }),
    makePng({ width: 2, height: 1, colorType: 3, rows: [[0, 1]], palette: [0, 0, 0, 9, 9, 9] }),
    makePng({ width: 1, height: 1, colorType: 6, bitDepth: 16, rows: [[1, 2, 3, 4, 5, 6, 7, 8]] }),
  ];
  for (const input of inputs) {
    assert.deepEqual(pngQuantizeSync(input), input);
    assert.deepEqual(pngQuantizeSync(input, { speed: 0 }), input);
    assert.deepEqual(await pngQuantize(new Uint8Array(input), { maxQuality: 101 }), input);
  }
});

test('speeds and quality ranges out of range fail with the bare error name', async () => {
  const refused = [
    { speed: 0 }, { speed: 11 }, { speed: 257 }, { maxQuality: 101 },
    { minQuality: 80, maxQuality: 70 }, { minQuality: 100 },
  ];
  for (const options of refused) {
    assertError(await caught(() => pngQuantizeSync(ramp, options)), 'GenericFailure', 'VALUE_OUT_OF_RANGE');
    assertError(await caught(() => pngQuantize(ramp, options)), 'GenericFailure', 'VALUE_OUT_OF_RANGE');
  }
  assert.equal(header(pngQuantizeSync(ramp, { maxQuality: 356 })).colorType, 3);
  assertError(
    await caught(() => pngQuantizeSync(fixture('basn6a08.png'), { minQuality: 100, maxQuality: 100 })),
    'GenericFailure',
    'quantize failed QUALITY_TOO_LOW',
  );
});

test('unreadable input fails with the decoder texts; the Promise form rejects', async () => {
  const jpeg = fixture('testorig.jpg');
  const expected = 'Read png info failed Invalid PNG signature.';
  assertError(await caught(() => pngQuantizeSync(jpeg)), 'InvalidArg', expected);
  assertError(await caught(() => pngQuantize(jpeg)), 'InvalidArg', expected);
  const empty = await caught(() => pngQuantize(Buffer.alloc(0)));
  assert.equal(empty.code, 'InvalidArg');
  assert.match(empty.message, /^Read png info failed /);
});

test('conversion failures are thrown at once by both forms, in argument order', () => {
  for (const fn of [pngQuantizeSync, pngQuantize]) {
    assert.throws(() => fn('not bytes', { minQuality: 'x' }), { code: 'InvalidArg' });
    assert.throws(() => fn(ramp, { minQuality: 'x', speed: 'y' }), (err) => {
      assert.equal(err.code, 'NumberExpected');
      assert.match(err.message, / on PngQuantOptions\.minQuality$/);
      return true;
    });
  }
  assert.throws(() => pngQuantize(ramp, {}, 7), { message: 'Wrap AbortSignal failed' });
});

test('the input may be detached while the call runs', async () => {
  const input = new Uint8Array(ramp);
  const detaching = {
    get minQuality() {
      structuredClone(input.buffer, { transfer: [input.buffer] });
      return undefined;
    },
  };
  assertError(await caught(() => pngQuantizeSync(input, detaching)), 'InvalidArg',
    'Read png info failed Unexpected end of file.');

  const queued = new Uint8Array(ramp);
  const promise = pngQuantize(queued);
  structuredClone(queued.buffer, { transfer: [queued.buffer] });
  assert.equal(header(await promise).colorType, 3);
});

test('a task still queued when its signal aborts rejects with AbortError', async () => {
  const big = rgbaRamp(512, 512);
  const running = pngQuantize(big);
  const controller = new AbortController();
  const queued = pngQuantize(big, {}, controller.signal);
  controller.abort();
  const err = await caught(() => queued);
  assert.equal(err.name, 'AbortError');
  assertError(err, 'Cancelled', 'AbortError');
  assert.equal(header(await running).colorType, 3);
});
