'use strict';

// The TypeScript declarations: they compile, with a usage file, under `tsc --strict`, and
// they name what the built module exports, with the enum values it has.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { loadModule } = require('./helpers');

const mod = loadModule();
const packageDir = path.join(__dirname, '..', '..');
const declarations = fs.readFileSync(path.join(packageDir, 'index.d.ts'), 'utf8');

// `export declare const|class|function NAME` → the text up to the next export.
function declared() {
  const out = new Map();
  const starts = [...declarations.matchAll(/^export /gm)].map((m) => m.index);
  starts.forEach((start, i) => {
    const text = declarations.slice(start, starts[i + 1]);
    const head = /^export declare (const|class|function) (\w+)/.exec(text);
    if (!head) return;
    const entry = out.get(head[2]) ?? { kind: head[1], body: '' };
    entry.body += text;
    out.set(head[2], entry);
  });
  return out;
}

test('package.json points at the declarations', () => {
  const pkg = JSON.parse(fs.readFileSync(path.join(packageDir, '..', '..', 'package.json'), 'utf8'));
  assert.equal(path.resolve(packageDir, '..', '..', pkg.types), path.join(packageDir, 'index.d.ts'));
});

test('every export is declared, and nothing else', () => {
  assert.deepEqual([...declared().keys()].sort(), Object.keys(mod).sort());
});

test('the enum declarations hold the values of the enum objects, in order', () => {
  for (const [name, { kind, body }] of declared()) {
    if (kind !== 'const') continue;
    const values = Object.fromEntries(
      [...body.matchAll(/readonly (\w+): (\d+);/g)].map(([, key, value]) => [key, Number(value)]),
    );
    assert.deepEqual(Object.entries(values), Object.entries(mod[name]), name);
  }
});

test('Transformer declares every method of the class, static ones as static', () => {
  const { body } = declared().get('Transformer');
  const members = [...body.matchAll(/^ {2}(static )?(\w+)\(/gm)].map(([, isStatic, name]) =>
    isStatic ? `static ${name}` : name,
  );
  const actual = [
    ...Object.getOwnPropertyNames(mod.Transformer.prototype),
    ...['fromRgbaPixels', 'fromSvg'].filter((n) => n in mod.Transformer).map((n) => `static ${n}`),
  ];
  assert.deepEqual([...new Set(members)].sort(), actual.sort());
});

// typescript and @types/node are root devDependencies; NODE_PATH may name another copy.
test('a usage of every export compiles with tsc --noEmit --strict', () => {
  const tsPackage = require.resolve('typescript/package.json');
  const tsc = path.join(path.dirname(tsPackage), require(tsPackage).bin.tsc);
  const typeRoots = path.dirname(path.dirname(require.resolve('@types/node/package.json')));
  const run = spawnSync(
    process.execPath,
    [tsc, '-p', path.join(packageDir, 'tests', 'types', 'tsconfig.json'), '--typeRoots', typeRoots],
    { encoding: 'utf8', timeout: 120_000 },
  );
  assert.equal(run.status, 0, `${run.stdout}${run.stderr}${run.error ?? ''}`);
});
