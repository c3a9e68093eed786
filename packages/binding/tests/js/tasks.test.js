'use strict';

// The worker pool is held busy by blocking tasks so that later tasks are still queued
// when a signal aborts: the pool size is fixed here, before anything starts it.
process.env.UV_THREADPOOL_SIZE = '2';
const POOL = 2;

const test = require('node:test');
const assert = require('node:assert/strict');
const { setImmediate: tick } = require('node:timers/promises');
const helpers = require('./helpers');

const { loadTestkit } = helpers;

const kit = loadTestkit();

const fillPool = () => helpers.fillPool(kit, POOL);
const drainPool = (blockers) => helpers.drainPool(kit, blockers);

async function rejection(promise) {
  try {
    await promise;
  } catch (err) {
    return err;
  }
  assert.fail('expected the promise to reject');
}

function assertAbortError(err) {
  assert.ok(err instanceof Error);
  assert.equal(err.name, 'AbortError');
  assert.equal(err.message, 'AbortError');
  assert.equal(err.code, 'Cancelled');
}

test('a task resolves with its output and releases its inputs', async () => {
  const before = kit.counters().inputsReleased;
  assert.equal(await kit.runTask('echo', 40, Buffer.from([1, 2])), 42);
  assert.equal(kit.counters().inputsReleased, before + 1);
  const err = await rejection(kit.runTask('fail', 0));
  assert.equal(err.code, 'GenericFailure');
  assert.equal(err.message, 'task failed on purpose');
});

test('aborting cancels every queued task of the signal, in call order', async () => {
  const blockers = await fillPool();
  const controller = new AbortController();
  const before = kit.counters().inputsReleased;
  const first = kit.runTask('echo', 1, null, controller.signal);
  const second = kit.runTask('echo', 2, null, controller.signal);
  controller.abort();
  assertAbortError(await rejection(first));
  assertAbortError(await rejection(second));
  assert.equal(kit.counters().inputsReleased, before + 2);
  await drainPool(blockers);
});

test('the walk stops at the first settled task', async () => {
  const controller = new AbortController();
  assert.equal(await kit.runTask('echo', 1, null, controller.signal), 1);
  const blockers = await fillPool();
  const later = kit.runTask('echo', 5, null, controller.signal);
  controller.abort();
  await drainPool(blockers);
  assert.equal(await later, 5);
});

test('abort while the task runs, or after it settled, changes nothing', async () => {
  kit.closeGate();
  const controller = new AbortController();
  const running = kit.runTask('block', 3, null, controller.signal);
  while (kit.counters().blockersRunning < 1) await tick();
  controller.abort();
  kit.openGate();
  assert.equal(await running, 3);
  controller.signal.onabort();
});

test('an already aborted signal still runs its task', async () => {
  const controller = new AbortController();
  controller.abort();
  assert.equal(await kit.runTask('echo', 7, null, controller.signal), 7);
});

test('the signal gets the module handler in place of its own', async () => {
  const controller = new AbortController();
  const own = () => {};
  controller.signal.onabort = own;
  await kit.runTask('echo', 1, null, controller.signal);
  assert.equal(typeof controller.signal.onabort, 'function');
  assert.notEqual(controller.signal.onabort, own);
});

test('a plain object works as a signal, and calling its handler again is harmless', async () => {
  const blockers = await fillPool();
  const signal = {};
  const queued = kit.runTask('echo', 1, null, signal);
  assert.equal(typeof signal.onabort, 'function');
  signal.onabort();
  assertAbortError(await rejection(queued));
  // The cancelled task is gone; a second walk must not touch its deleted work.
  signal.onabort();
  signal.onabort();
  await drainPool(blockers);
});

test('signals that cannot carry links fail before anything is queued', () => {
  const before = kit.counters().inputsReleased;
  assert.throws(() => kit.runTask('echo', 1, Buffer.from([1]), 5), (err) => {
    assert.equal(err.message, 'Wrap AbortSignal failed');
    assert.equal(err.code, 'InvalidArg');
    return true;
  });
  assert.equal(kit.counters().inputsReleased, before + 1);
  const signal = {};
  kit.runTask('echo', 1, null, signal);
  assert.throws(() => signal.onabort.call({}), {
    message: 'Unwrap AbortLinkList from AbortSignal failed',
    code: 'InvalidArg',
  });
});

test('no signal means no handler', async () => {
  assert.equal(await kit.runTask('echo', 2, null, undefined), 2);
  assert.equal(await kit.runTask('echo', 3, null, null), 3);
});
