'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { loadTestkit } = require('./helpers');

const kit = loadTestkit();

function assertFails(fn, code, message) {
  assert.throws(fn, (err) => {
    assert.equal(err.code, code);
    if (message instanceof RegExp) assert.match(err.message, message);
    else assert.equal(err.message, message);
    return true;
  });
}

test('absent option arguments and non-object arguments read as all-absent records', () => {
  const empty = {
    quality: undefined, alphaQuality: undefined, speed: undefined, threads: undefined, chromaSubsampling: undefined,
  };
  for (const arg of [undefined, null, 5, 'text', true]) {
    assert.deepEqual(kit.readOption('AvifConfig', arg), empty);
  }
  assert.deepEqual(kit.readOption('JpegCompressOptions', { quality: undefined, qualty: 'x' }), {
    quality: undefined, optimizeScans: undefined,
  });
});

test('fields convert in order and keep their values', () => {
  assert.deepEqual(
    kit.readOption('AvifConfig', { quality: 80, alphaQuality: 90, speed: 4, threads: 2, chromaSubsampling: 3 }),
    { quality: 80, alphaQuality: 90, speed: 4, threads: 2, chromaSubsampling: 3 },
  );
  assert.deepEqual(kit.readOption('PngEncodeOptions', { compressionType: 2, filterType: 5 }), {
    compressionType: 2, filterType: 5,
  });
  assert.deepEqual(kit.readOption('PngQuantOptions', { minQuality: 0, maxQuality: 100, posterization: 1 }), {
    minQuality: 0, maxQuality: 100, speed: undefined, posterization: 1,
  });
  const lossless = kit.readOption('PNGLosslessOptions', { filter: [4, 4, 0], strip: true, force: false });
  assert.deepEqual(lossless.filter, [4, 4, 0]);
  assert.equal(lossless.strip, true);
  assert.equal(lossless.force, false);
  assert.deepEqual(kit.readOption('PNGLosslessOptions', { filter: [] }).filter, []);
});

test('field failures carry the inner status and the record.field suffix', () => {
  const cases = [
    ['JpegCompressOptions', { quality: null }, 'NumberExpected',
      /^Failed to convert napi value Null into native type `uint32_t` on JpegCompressOptions\.quality$/],
    ['JpegCompressOptions', { optimizeScans: 1 }, 'BooleanExpected',
      / on JpegCompressOptions\.optimizeScans$/],
    ['PngQuantOptions', { minQuality: 'a', maxQuality: 'b' }, 'NumberExpected',
      /String.* on PngQuantOptions\.minQuality$/],
    ['PngEncodeOptions', { compressionType: -1 }, 'InvalidArg',
      'value `-1` does not match any variant of enum `CompressionType` on PngEncodeOptions.compressionType'],
    ['PngEncodeOptions', { compressionType: 'x' }, 'NumberExpected',
      /^Failed to convert napi value into enum `CompressionType`\. NumberExpected, Failed to convert napi value String into native type `int32_t` on PngEncodeOptions\.compressionType$/],
    ['PngEncodeOptions', { filterType: 6 }, 'InvalidArg',
      'value `6` does not match any variant of enum `FilterType` on PngEncodeOptions.filterType'],
    ['AvifConfig', { chromaSubsampling: 4 }, 'InvalidArg',
      'value `4` does not match any variant of enum `ChromaSubsampling` on AvifConfig.chromaSubsampling'],
    ['AvifConfig', { threads: 10n }, 'NumberExpected', /Unknown.* on AvifConfig\.threads$/],
    ['PNGLosslessOptions', [], 'InvalidArg', 'Given napi value is not an array on PNGLosslessOptions.filter'],
    ['PNGLosslessOptions', { filter: 4 }, 'InvalidArg', 'Given napi value is not an array on PNGLosslessOptions.filter'],
    ['PNGLosslessOptions', { filter: [10] }, 'InvalidArg',
      'value `10` does not match any variant of enum `PngRowFilter` on PNGLosslessOptions.filter'],
    // A hole reads as undefined, which is no number.
    ['PNGLosslessOptions', { filter: [1, , 2] }, 'NumberExpected', /Undefined.* on PNGLosslessOptions\.filter$/],
    ['PNGLosslessOptions', { fixErrors: true, force: 'yes' }, 'BooleanExpected', / on PNGLosslessOptions\.force$/],
  ];
  for (const [kind, value, code, message] of cases) {
    assertFails(() => kit.readOption(kind, value), code, message);
  }
});

test('a throwing field getter lets its own exception through', () => {
  const boom = new TypeError('getter exploded');
  const options = {
    get quality() {
      throw boom;
    },
  };
  assert.throws(() => kit.readOption('JpegCompressOptions', options), (err) => err === boom);
});

test('stand-alone enum readers check the value range', () => {
  assert.equal(kit.readOption('ResizeFit', 2), 2);
  assert.equal(kit.readOption('ResizeFilterType', 4), 4);
  assertFails(() => kit.readOption('ResizeFit', 3), 'InvalidArg',
    'value `3` does not match any variant of enum `ResizeFit`');
  assertFails(() => kit.readOption('ResizeFilterType', undefined), 'NumberExpected',
    /^Failed to convert napi value into enum `ResizeFilterType`\. NumberExpected, .*Undefined/);
  assert.equal(kit.convert('enumOrientation', 8), 8);
  assertFails(() => kit.convert('enumOrientation', 0), 'InvalidArg',
    'value `0` does not match any variant of enum `Orientation`');
});
