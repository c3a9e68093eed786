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

const blackRect = '<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="10" height="10"/></svg>';

test('fromSvg accepts a byte order mark as text, bytes and gzip bytes', () => {
  const withMark = `\ufeff${blackRect}`;
  for (const input of [withMark, Buffer.from(withMark), zlib.gzipSync(withMark)]) {
    assert.deepEqual(pixel(Transformer.fromSvg(input), 600, 600), [0, 0, 0, 255]);
  }
});

const dataUrl = (type, bytes) => `data:${type};base64,${Buffer.from(bytes).toString('base64')}`;
const withImage = (href) => '<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">' +
  `<image width="10" height="10" href="${href}"/></svg>`;
const drawsNothing = (svg) => Transformer.fromSvg(svg).rawPixelsSync().every((b) => b === 0);

test('text draws nothing, also inside an embedded SVG picture', () => {
  const text = '<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">' +
    '<text x="0" y="9" font-size="12" font-family="sans-serif">WW</text></svg>';
  assert.ok(drawsNothing(text));
  assert.ok(drawsNothing(withImage(dataUrl('image/svg+xml', text))));
  assert.ok(drawsNothing(withImage(dataUrl('image/svg+xml', zlib.gzipSync(text)))));
  // The embedded document itself is drawn.
  assert.deepEqual(pixel(Transformer.fromSvg(withImage(dataUrl('image/svg+xml', blackRect))), 600, 600), [0, 0, 0, 255]);
});

test('embedded pictures: PNG, JPEG and SVG only, each read from its header first', () => {
  const red = Transformer.fromRgbaPixels(Buffer.from([255, 0, 0, 255]), 1, 1);
  assert.deepEqual(pixel(Transformer.fromSvg(withImage(dataUrl('image/png', red.pngSync()))), 600, 600), [255, 0, 0, 255]);
  assert.equal(pixel(Transformer.fromSvg(withImage(dataUrl('image/jpeg', red.jpegSync(100)))), 600, 600)[3], 255);
  // A one-pixel red GIF and a BMP the system's loaders would draw, the PNG under another
  // name, and a PNG whose header does not read.
  const gif = Buffer.from('R0lGODlhAQABAIAAAP8AAAAAACwAAAAAAQABAAACAkQBADs=', 'base64');
  for (const href of [dataUrl('image/gif', gif), dataUrl('image/bmp', red.bmpSync()),
    dataUrl('image/x-png', red.pngSync()), dataUrl('image/png', red.pngSync().subarray(0, 20))]) {
    assert.ok(drawsNothing(withImage(href)), href.slice(0, 20));
  }
});

test('a convolution the renderer cannot hold draws nothing, also on a worker thread', async () => {
  const { Worker } = require('node:worker_threads');
  const { addonPath } = require('./helpers');
  // librsvg panicked on more than 400 kernel values, and the panic aborted the process.
  const kernel = Array(22 * 22).fill('1').join(' ');
  const svg = '<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><filter id="f">' +
    `<feConvolveMatrix order="22" kernelMatrix="${kernel}"/></filter>` +
    '<rect width="10" height="10" filter="url(#f)"/><rect width="5" height="5"/></svg>';
  assert.deepEqual(pixel(Transformer.fromSvg(svg), 100, 100), [0, 0, 0, 255]);
  assert.deepEqual(pixel(Transformer.fromSvg(svg), 1000, 1000), [0, 0, 0, 0]);
  const drawn = await new Promise((resolve, reject) => {
    const worker = new Worker(
      `const { parentPort, workerData } = require('node:worker_threads');
       const { Transformer } = require(workerData.addonPath);
       parentPort.postMessage(Transformer.fromSvg(workerData.svg).metadataSync().width);`,
      { eval: true, workerData: { addonPath, svg } },
    );
    worker.once('message', resolve);
    worker.once('error', reject);
  });
  assert.equal(drawn, 1280);
});
