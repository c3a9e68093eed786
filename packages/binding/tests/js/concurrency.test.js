'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const v8 = require('node:v8');
const vm = require('node:vm');
const { loadModule, loadTestkit, fixture, makePng, sanitized, settleFinalisers } = require('./helpers');

const { Transformer, compressJpeg, losslessCompressPng, pngQuantize } = loadModule();
const { mallocInUse } = loadTestkit();

v8.setFlagsFromString('--expose-gc');
const gc = vm.runInNewContext('gc');

// Bytes held from the C allocator once every collected object's finaliser has run.
async function heldBytes() {
  await settleFinalisers(gc);
  return mallocInUse();
}

async function thousandCalls() {
  const png = fixture('basn6a08.png');
  // Few colours, so that the quantiser reaches its quality.
  const flat = makePng({ width: 4, height: 4, rows: Array.from({ length: 4 }, (_, y) => Array(4).fill([y * 60, 0, 0, 255]).flat()) });
  const jpeg = fixture('testorig.jpg');
  const controllers = [];
  const calls = [];
  for (let i = 0; i < 1000; i += 1) {
    const controller = new AbortController();
    const signal = i % 3 === 0 ? controller.signal : undefined;
    if (signal) controllers.push(controller);
    const t = new Transformer(i % 2 ? png : jpeg);
    switch (i % 6) {
      case 0: calls.push(t.metadata(true, signal)); break;
      case 1: calls.push(t.resize(16).png(undefined, signal)); break;
      case 2: calls.push(t.webp(70, signal)); break;
      case 3: calls.push(compressJpeg(jpeg, undefined, signal)); break;
      case 4: calls.push(losslessCompressPng(png, undefined, signal)); break;
      default: calls.push(pngQuantize(flat, undefined, signal)); break;
    }
  }
  for (const controller of controllers) controller.abort();
  const results = await Promise.allSettled(calls);
  let aborted = 0;
  for (const r of results) {
    if (r.status === 'rejected') {
      assert.equal(r.reason.name, 'AbortError');
      assert.equal(r.reason.code, 'Cancelled');
      aborted += 1;
    }
  }
  assert.equal(results.length, 1000);
  assert.ok(aborted <= controllers.length);
}

test('a thousand concurrent calls, a third of them aborted, all settle and leak nothing', async () => {
  await thousandCalls();
  const before = await heldBytes();
  await thousandCalls();
  const after = await heldBytes();
  if (!sanitized && before !== undefined) assert.ok(after - before < 1 << 20, `${after - before} bytes more`);
});
