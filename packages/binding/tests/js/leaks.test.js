'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const os = require('node:os');
const path = require('node:path');
const { execFile } = require('node:child_process');
const { promisify } = require('node:util');
const { loadTestkit, sanitized } = require('./helpers');
const { CASES } = require('./leak-loop-worker');

const CALLS = 10000;
// A leak of a hundred bytes a call would show; the allocator's own bookkeeping stays far
// below this.
const LIMIT = 1 << 20;

const run = promisify(execFile);

async function measure(name) {
  const { stdout } = await run(process.execPath, ['--expose-gc', path.join(__dirname, 'leak-loop-worker.js'), name, String(CALLS)], {
    env: process.env, maxBuffer: 1 << 20,
  });
  return JSON.parse(stdout);
}

test(`${CALLS} calls of every output method and compressor hold no more memory than before`, {
  skip: (sanitized && 'memory figures of the sanitizer build say nothing about leaks') ||
    (loadTestkit().mallocInUse() === undefined && 'this C library does not report its heap use'),
  timeout: 1200000,
}, async (t) => {
  const queue = [...CASES];
  const problems = [];
  const worker = async () => {
    for (let name = queue.shift(); name; name = queue.shift()) {
      const growth = await measure(name);
      t.diagnostic(`${name}: malloc ${growth.malloc} B, js ${growth.js} B, rss ${growth.rss} B`);
      if (growth.malloc > LIMIT || growth.js > LIMIT) problems.push(`${name}: ${JSON.stringify(growth)}`);
    }
  };
  await Promise.all(Array.from({ length: Math.max(2, Math.floor(os.availableParallelism() / 2)) }, worker));
  assert.deepEqual(problems, []);
});
