'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const { Worker } = require('node:worker_threads');
const { addonPath, loadModule } = require('./helpers');

const mod = loadModule();

const EXPECTED_KEYS = [
  'ChromaSubsampling',
  'FastResizeFilter',
  'ResizeFit',
  'compressJpegSync',
  'compressJpeg',
  'CompressionType',
  'FilterType',
  'PngRowFilter',
  'losslessCompressPngSync',
  'losslessCompressPng',
  'pngQuantizeSync',
  'pngQuantize',
  'Orientation',
  'ResizeFilterType',
  'JsColorType',
  'EncodeTask',
  'PngQuantTask',
  'CompressJpegTask',
  'MetadataTask',
  'Transformer',
  'LosslessPngTask',
];

test('exports come in registration order, enums first, then classes in registry order', () => {
  assert.deepEqual(Object.keys(mod), EXPECTED_KEYS);
});

test('enum objects map names to numbers in table order, with no reverse mapping', () => {
  assert.deepEqual(mod.ChromaSubsampling, { Yuv444: 0, Yuv422: 1, Yuv420: 2, Yuv400: 3 });
  assert.deepEqual(mod.FastResizeFilter, {
    Box: 0, Bilinear: 1, Hamming: 2, CatmullRom: 3, Mitchell: 4, Lanczos3: 5,
  });
  assert.deepEqual(mod.ResizeFit, { Cover: 0, Fill: 1, Inside: 2 });
  assert.deepEqual(mod.CompressionType, { Default: 0, Fast: 1, Best: 2 });
  assert.deepEqual(mod.FilterType, { NoFilter: 0, Sub: 1, Up: 2, Avg: 3, Paeth: 4, Adaptive: 5 });
  assert.deepEqual(Object.keys(mod.PngRowFilter), [
    'None', 'Sub', 'Up', 'Average', 'Paeth', 'MinSum', 'Entropy', 'Bigrams', 'BigEnt', 'Brute',
  ]);
  assert.equal(mod.PngRowFilter.Brute, 9);
  assert.deepEqual(Object.values(mod.Orientation), [1, 2, 3, 4, 5, 6, 7, 8]);
  assert.equal(mod.Orientation.Horizontal, 1);
  assert.equal(mod.Orientation.MirrorHorizontalAndRotate90Cw, 7);
  assert.deepEqual(mod.ResizeFilterType, {
    Nearest: 0, Triangle: 1, CatmullRom: 2, Gaussian: 3, Lanczos3: 4,
  });
  assert.equal(mod.JsColorType.Rgba32F, 9);
  assert.equal(mod.ResizeFit[2], undefined);
  assert.equal(Object.isFrozen(mod.ResizeFit), false);
});

test('task classes cannot be constructed from JavaScript', () => {
  for (const name of ['EncodeTask', 'PngQuantTask', 'CompressJpegTask', 'MetadataTask', 'LosslessPngTask']) {
    assert.equal(typeof mod[name], 'function');
    assert.throws(() => new mod[name](), (err) => {
      assert.equal(err.message, 'Class contains no `constructor`, can not new it!');
      assert.equal(err.code, undefined);
      return true;
    });
  }
});

test('the shared object exports only the Node-API entry points', () => {
  const out = execFileSync('nm', ['-D', '--defined-only', addonPath], { encoding: 'utf8' });
  const symbols = out.trim().split('\n').map((line) => line.trim().split(/\s+/).pop()).sort();
  assert.deepEqual(symbols, ['napi_register_module_v1', 'node_api_module_get_api_version_v1']);
});

function loadInWorker() {
  return new Promise((resolve, reject) => {
    const worker = new Worker(
      `const { parentPort, workerData } = require('node:worker_threads');
       const m = require(workerData);
       let threw = '';
       try { new m.MetadataTask(); } catch (e) { threw = e.message; }
       parentPort.postMessage({ keys: Object.keys(m), fit: m.ResizeFit.Inside, threw });`,
      { eval: true, workerData: addonPath },
    );
    worker.once('message', resolve);
    worker.once('error', reject);
  });
}

test('worker threads get their own exports, also after an earlier worker exited', async () => {
  const first = await loadInWorker();
  assert.deepEqual(first.keys, EXPECTED_KEYS);
  assert.equal(first.fit, 2);
  assert.equal(first.threw, 'Class contains no `constructor`, can not new it!');
  const [second, third] = await Promise.all([loadInWorker(), loadInWorker()]);
  assert.deepEqual(second.keys, EXPECTED_KEYS);
  assert.deepEqual(third.keys, EXPECTED_KEYS);
  // The main thread's objects are untouched by the workers.
  assert.deepEqual(Object.keys(mod), EXPECTED_KEYS);
});
