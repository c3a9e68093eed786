'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const zlib = require('node:zlib');
const { loadModule } = require('./helpers');

const { Transformer } = loadModule();

const circle = (w, h) => `<svg xmlns="http://www.w3.org/2000/svg" width="${w}" height="${h}" viewBox="0 0 100 100">` +
  '<circle cx="50" cy="50" r="25" fill="#00f"/></svg>';

function pixel(t, x, y) {
  const { width } = t.metadataSync();
  const raw = t.rawPixelsSync();
  const i = (y * width + x) * 4;
  return [...raw.subarray(i, i + 4)];
}

test('fromSvg draws onto a canvas doubled until both sides reach 1000', () => {
  const cases = [[100, 100, '1600x1600'], [1000, 999, '2000x1998'], [0.4, 0.4, '1024x1024']];
  for (const [w, h, expected] of cases) {
    const { width, height, format, colorType } = Transformer.fromSvg(circle(w, h)).metadataSync();
    assert.equal(`${width}x${height}`, expected);
    assert.equal(format, 'png');
    assert.equal(colorType, 3);
  }
  const t = Transformer.fromSvg(circle(100, 100), 'white');
  assert.deepEqual(pixel(t, 800, 800), [0, 0, 255, 255]);
  assert.deepEqual(pixel(t, 5, 5), [255, 255, 255, 255]);
  assert.deepEqual(pixel(Transformer.fromSvg(circle(100, 100)), 5, 5), [0, 0, 0, 0]);
});

test('fromSvg reads text, plain bytes and gzip bytes, but not gzip as text', () => {
  const svg = circle(100, 100);
  for (const input of [svg, Buffer.from(svg), new Uint8Array(zlib.gzipSync(svg))]) {
    assert.equal(Transformer.fromSvg(input).metadataSync().width, 1600);
  }
  assert.throws(() => Transformer.fromSvg(zlib.gzipSync(svg).toString('latin1')), { code: 'GenericFailure' });
});

test('fromSvg argument and document failures', () => {
  const union = 'Value is non of these types `String`, `Uint8Array`, ';
  for (const input of [5, undefined, new Uint8ClampedArray(4)]) {
    assert.throws(() => Transformer.fromSvg(input), { code: 'InvalidArg', message: union });
  }
  assert.throws(() => Transformer.fromSvg(circle(100, 100), 'red x'), {
    code: 'GenericFailure', message: 'unexpected data at position 5',
  });
  assert.throws(() => Transformer.fromSvg(circle(100, 100), 12), { code: 'StringExpected' });
  assert.throws(() => Transformer.fromSvg(Buffer.from([0xff, 0xfe, 0x3c])), {
    code: 'GenericFailure', message: 'provided data has not an UTF-8 encoding',
  });
  assert.throws(() => Transformer.fromSvg('<svg xmlns="http://www.w3.org/2000/svg" width="-1" height="5"/>'), {
    message: 'SVG has an invalid size',
  });
});

test('documents cannot reach outside: a local file reference draws nothing', () => {
  const svg = '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="100" height="100">' +
    `<image href="file://${__filename}" width="100" height="100"/>` +
    '<image xlink:href="/etc/passwd" width="100" height="100"/></svg>';
  const raw = Transformer.fromSvg(svg).rawPixelsSync();
  assert.ok(raw.every((b) => b === 0));
});
