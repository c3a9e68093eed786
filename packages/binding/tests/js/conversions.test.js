'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { loadTestkit } = require('./helpers');

const kit = loadTestkit();

function failure(fn) {
  try {
    fn();
  } catch (err) {
    return err;
  }
  assert.fail('expected a throw');
}

test('missing arguments read as undefined and extra ones are ignored', () => {
  assert.deepEqual(kit.argTypes(1), ['Number', 'Undefined', 'Undefined']);
  assert.deepEqual(kit.argTypes('a', null, {}, 4), ['String', 'Null', 'Object']);
});

test('number readers name the value type found', () => {
  for (const [kind, native] of [['u32', 'uint32_t'], ['i32', 'int32_t'], ['i64', 'int64_t'], ['f64', 'double']]) {
    const err = failure(() => kit.convert(kind, 'five'));
    assert.equal(err.code, 'NumberExpected');
    assert.equal(err.message, `Failed to convert napi value String into native type \`${native}\``);
  }
  assert.match(failure(() => kit.convert('u32', 5n)).message, /napi value Unknown /);
  assert.equal(kit.convert('u32', 7), 7);
  assert.equal(kit.convert('i32', -7), -7);
  assert.equal(kit.convert('optionalU32', null), undefined);
  assert.equal(failure(() => kit.convert('bool', 0)).code, 'BooleanExpected');
});

test('string reader describes the value it could not read', () => {
  const cases = [
    [5, 'Number 5 '],
    [true, 'Boolean true '],
    [{ a: 1 }, 'Object {"a":1}'],
    [function named() {}, 'function named(..) '],
    [() => {}, 'function anonymous(..) '],
    [null, 'Null'],
    [Symbol('s'), 'Symbol'],
  ];
  for (const [value, description] of cases) {
    const err = failure(() => kit.convert('string', value));
    assert.equal(err.code, 'StringExpected');
    assert.ok(err.message.includes(`\`${description}\``), err.message);
  }
  assert.equal(kit.convert('string', 'héllo'), 'héllo');
});

test('byte inputs accept Uint8Array and Buffer only', () => {
  for (const kind of ['uint8Array', 'borrow']) {
    assert.equal(kit.convert(kind, Buffer.from([1, 2, 3])), 3);
    assert.equal(kit.convert(kind, new Uint8Array(new ArrayBuffer(10), 2, 5)), 5);
    assert.equal(kit.convert(kind, new Uint8Array(0)), 0);
    const clamped = failure(() => kit.convert(kind, new Uint8ClampedArray(2)));
    assert.equal(clamped.code, 'InvalidArg');
    assert.equal(clamped.message, 'Expected Uint8Array, got Uint8ClampedArray');
    assert.equal(failure(() => kit.convert(kind, new BigInt64Array(1))).message,
      'Expected Uint8Array, got UnknownArray');
    assert.equal(failure(() => kit.convert(kind, {})).message, 'Get TypedArray info failed');
  }
  assert.equal(kit.convert('typedArray', new Float32Array(1)), true);
  assert.equal(failure(() => kit.convert('typedArray', [])).message, 'Expected a TypedArray value');
  assert.equal(failure(() => kit.convert('arrayLength', {})).message, 'Given napi value is not an array');
  assert.equal(kit.convert('arrayLength', [1, 2]), 2);
});

test('a referenced Buffer comes back as the very same object', () => {
  const buf = Buffer.from('abc');
  assert.equal(kit.convert('buffer', buf), buf);
});

test('owned bytes become Buffers without loss, empty ones included', () => {
  for (const plain of [false, true]) {
    const out = kit.ownedBuffer(300, plain);
    assert.ok(Buffer.isBuffer(out));
    assert.equal(out.length, 300);
    assert.equal(out[255], 255);
    assert.equal(out[256], 0);
    const empty = kit.ownedBuffer(0, plain);
    assert.ok(Buffer.isBuffer(empty));
    assert.equal(empty.length, 0);
  }
});

test('errors become Error objects with message, code and cause', () => {
  const plain = failure(() => kit.throwError(9, 'went wrong'));
  assert.ok(plain instanceof Error);
  assert.equal(plain.message, 'went wrong');
  assert.equal(plain.code, 'GenericFailure');
  assert.equal(plain.cause, undefined);

  const unknown = failure(() => kit.throwError(77, ''));
  assert.equal(unknown.code, 'Unknown');
  assert.equal(unknown.message, '');

  const caused = failure(() => kit.throwError(1, 'outer', 'inner'));
  assert.equal(caused.code, 'InvalidArg');
  assert.ok(caused.cause instanceof Error);
  assert.equal(caused.cause.message, 'inner');
  assert.equal(caused.cause.code, 'GenericFailure');

  const original = new RangeError('mine');
  assert.equal(failure(() => kit.throwError(9, 'ignored', null, original)), original);
  // A held value that is no Error is replaced by an Error built from the status and reason.
  const replaced = failure(() => kit.throwError(9, 'built', null, { not: 'an error' }));
  assert.ok(replaced instanceof Error);
  assert.equal(replaced.message, 'built');
});

test('a PendingException error throws nothing, and a pending exception wins', () => {
  assert.equal(kit.throwError(10, 'pending'), undefined);
  const first = new Error('first');
  const err = failure(() => kit.throwWhilePending(() => {
    throw first;
  }));
  assert.equal(err, first);
});
