'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { loadModule, fixture, caught, makePng } = require('./helpers');
const os = require('node:os');

const { Transformer } = loadModule();
const UNWRAP = 'Failed to unwrap exclusive reference of `Transformer` type from napi value';

// The runtime itself refuses most foreign receivers of a class method ("Illegal
// invocation") before the module sees them; what gets through must fail to unwrap.
function refusedReceiver(err) {
  return err.message === UNWRAP || (err instanceof TypeError && /Illegal invocation/.test(err.message));
}
const UNION = 'Value is non of these types `Uint8Array`, `Uint8ClampedArray`, ';

test('Transformer has its constructor, static and instance methods with their attributes', () => {
  for (const name of ['fromRgbaPixels', 'fromSvg']) {
    const d = Object.getOwnPropertyDescriptor(Transformer, name);
    assert.equal(typeof d.value, 'function');
    assert.equal(d.enumerable, false);
    assert.equal(d.writable, false);
  }
  for (const name of ['metadata', 'metadataSync']) {
    const d = Object.getOwnPropertyDescriptor(Transformer.prototype, name);
    assert.equal(typeof d.value, 'function');
    assert.ok(d.enumerable && d.writable && d.configurable);
  }
  assert.ok(!Object.keys(Transformer.prototype).includes('constructor'));
});

test('construction keeps any bytes; the first use reports what they are', async () => {
  const t = new Transformer(Buffer.from('not an image'));
  const err = await caught(() => t.metadataSync());
  assert.equal(err.code, 'InvalidArg');
  assert.equal(err.message, 'Guess format from input image failed The image format could not be determined');
  assert.equal((await caught(() => t.metadata())).message, err.message);
  // Still usable after the failure.
  assert.equal((await caught(() => t.metadataSync())).message, err.message);
});

test('construction rejects other inputs and plain calls', () => {
  assert.throws(() => new Transformer(new Uint8ClampedArray(4)), {
    code: 'InvalidArg', message: 'Expected Uint8Array, got Uint8ClampedArray',
  });
  assert.throws(() => new Transformer('bytes'), { message: 'Failed to create reference from TypedArray' });
  assert.throws(() => new Transformer({}), { message: 'Get TypedArray info failed' });
  const receiver = {};
  assert.throws(() => Transformer.call(receiver, fixture('basn6a08.png')), { code: 'InvalidArg' });
  // The receiver was not wrapped: it is still no Transformer.
  assert.throws(() => Transformer.prototype.metadataSync.call(receiver), refusedReceiver);
});

test('fromRgbaPixels checks the byte count against the size', () => {
  const rgba = new Uint8Array(2 * 3 * 4).fill(7);
  assert.deepEqual(Transformer.fromRgbaPixels(rgba, 2, 3).metadataSync(), {
    width: 2, height: 3, format: 'png', colorType: 3,
  });
  assert.ok(Transformer.fromRgbaPixels(new Uint8Array(25), 2, 3) instanceof Transformer);
  assert.ok(Transformer.fromRgbaPixels(new Uint8ClampedArray(4), 1, 1) instanceof Transformer);
  assert.ok(Transformer.fromRgbaPixels(Buffer.alloc(0), 0, 0) instanceof Transformer);
  assert.throws(() => Transformer.fromRgbaPixels(new Uint8Array(23), 2, 3), {
    code: 'InvalidArg', message: 'Input buffer is not matched the width and height',
  });
  // width × 4 × height overflows 64 bits only in a checked product; it must not wrap.
  assert.throws(() => Transformer.fromRgbaPixels(new Uint8Array(16), 0xffffffff, 0xffffffff), {
    message: 'Input buffer is not matched the width and height',
  });
  for (const input of [new Float32Array(4), {}, 'abcd']) {
    assert.throws(() => Transformer.fromRgbaPixels(input, 1, 1), { code: 'InvalidArg', message: UNION });
  }
  assert.throws(() => Transformer.fromRgbaPixels(new Uint8Array(4), '1', 1), {
    code: 'NumberExpected', message: 'Failed to convert napi value String into native type `uint32_t`',
  });
});

test('fromRgbaPixels copies: later changes to the array change nothing', () => {
  const rgba = new Uint8Array(4);
  const t = Transformer.fromRgbaPixels(rgba, 1, 1);
  rgba.fill(9);
  assert.equal(t.metadataSync().width, 1);
});

test('methods refuse a receiver that is no Transformer, Promise methods too', () => {
  for (const receiver of [{}, Transformer.prototype, null]) {
    assert.throws(() => Transformer.prototype.metadataSync.call(receiver), refusedReceiver);
    assert.throws(() => Transformer.prototype.metadata.call(receiver), refusedReceiver);
  }
});

test('a Transformer and an abort signal are never read as one another', async () => {
  const t = new Transformer(fixture('basn6a08.png'));
  const other = new Transformer(fixture('basn6a08.png'));
  assert.throws(() => t.metadata(false, other), { message: 'Wrap AbortSignal failed' });
  // `other` keeps its own native record.
  assert.equal(other.metadataSync().format, 'png');
  const controller = new AbortController();
  await t.metadata(false, controller.signal);
  assert.throws(() => Transformer.prototype.metadataSync.call(controller.signal), refusedReceiver);
});

test('bytes changed before the first decode are what gets decoded', () => {
  const png = fixture('basn6a08.png');
  const buf = Buffer.alloc(png.length);
  const t = new Transformer(buf);
  png.copy(buf);
  assert.equal(t.metadataSync().format, 'png');
});

test('a detached input buffer is never read', async () => {
  const png = fixture('basn6a08.png');
  const detachable = () => {
    const ab = new ArrayBuffer(png.length);
    new Uint8Array(ab).set(png);
    return ab;
  };
  const ab1 = detachable();
  const sync = new Transformer(new Uint8Array(ab1));
  structuredClone(ab1, { transfer: [ab1] });
  assert.match((await caught(() => sync.metadataSync())).message, /^Guess format from input image failed/);

  const ab2 = detachable();
  const queued = new Transformer(new Uint8Array(ab2));
  const pending = queued.metadata();
  structuredClone(ab2, { transfer: [ab2] });
  assert.equal((await pending).format, 'png');
  assert.equal(queued.metadataSync().width, 32);
});

test('rawPixelsSync returns the decoded samples in native byte order', () => {
  const gray16 = makePng({ width: 2, height: 1, bitDepth: 16, colorType: 0, rows: [[0x12, 0x34, 0xab, 0xcd]] });
  const t = new Transformer(gray16);
  const raw = t.rawPixelsSync();
  const expected = os.endianness() === 'LE' ? [0x34, 0x12, 0xcd, 0xab] : [0x12, 0x34, 0xab, 0xcd];
  assert.deepEqual([...raw], expected);
  assert.deepEqual(t.metadataSync(), { width: 2, height: 1, format: 'png', colorType: 4 });
  // A second call copies the cache again: the first Buffer is the caller's own.
  raw.fill(0);
  assert.deepEqual([...t.rawPixelsSync()], expected);
  assert.deepEqual([...Transformer.fromRgbaPixels(new Uint8Array([1, 2, 3, 4, 5]), 1, 1).rawPixelsSync()], [1, 2, 3, 4, 5]);
  assert.equal(Transformer.fromRgbaPixels(new Uint8Array(0), 0, 0).rawPixelsSync().length, 0);
});
