'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const corpus = path.join(__dirname, '..', '..', '..', '..', '..', 'shared', 'corpus');
const manifestPath = path.join(corpus, 'MANIFEST.tsv');

// Messages a failed decode may carry.
const FAILURE = /^(Guess format from input image failed |Decode image failed |Decode avif image failed)/;

// Encoders refuse what their format cannot hold (float pixels in PNG, 16-bit in WebP, an
// empty side) with an ordinary error.
const ENCODE_REFUSAL = /^\w+Sync: (InvalidArg|GenericFailure) \S/;

// Where the manifest's expectation and the module knowingly differ.
const KNOWN = new Map([
  // The manifest gives the first icon's size; the largest icon is decoded.
  ['ico/python.ico', '48x48'],
]);

function manifestRows() {
  const [header, ...lines] = fs.readFileSync(manifestPath, 'utf8').split('\n').filter(Boolean);
  const columns = header.split('\t');
  return lines.map((line) => Object.fromEntries(line.split('\t').map((v, i) => [columns[i], v])));
}

test('every corpus image decodes at its size or fails cleanly, truncated copies too, and encodes in every format', {
  skip: !fs.existsSync(manifestPath) && 'the shared corpus (../shared/corpus) is not present',
  timeout: 600000,
}, () => {
  const rows = manifestRows().filter((r) => !['svg', 'svgz', 'text', 'n/a'].includes(r.format) && r.expect !== 'n/a');
  const byPath = new Map(rows.map((r) => [r.path, r]));
  const listFile = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'sweep-')), 'list.txt');
  fs.writeFileSync(listFile, rows.map((r) => r.path).join('\n'));

  const child = spawnSync(process.execPath, [path.join(__dirname, 'corpus-sweep-worker.js'), corpus, listFile], {
    encoding: 'utf8', maxBuffer: 64 << 20, env: process.env,
  });
  const lines = child.stdout.split('\n').filter(Boolean);
  const started = lines.filter((l) => l.startsWith('START ')).map((l) => l.slice(6));
  const results = lines.filter((l) => l.startsWith('{')).map((l) => JSON.parse(l));
  assert.equal(child.status, 0, `the sweep died on ${started.at(-1)}: ${child.stderr.slice(-2000)}`);
  assert.equal(results.length, rows.length);

  const problems = [];
  for (const { rel, result, cuts } of results) {
    const row = byPath.get(rel);
    for (const failure of [...cuts, ...(result.ok ? [] : [result])]) {
      if (failure.code !== 'InvalidArg' || !FAILURE.test(failure.message)) {
        problems.push(`${rel}: unexpected failure ${failure.code} ${failure.message}`);
      }
    }
    for (const failure of result.encodeFailures || []) {
      if (!ENCODE_REFUSAL.test(failure)) problems.push(`${rel}: ${failure}`);
    }
    const declared = /^(\d+)x(\d+)/.exec(row.width_x_height);
    if (KNOWN.has(rel)) {
      const known = KNOWN.get(rel);
      if ((known === 'fails') !== !result.ok || (result.ok && result.size !== known)) {
        problems.push(`${rel}: expected ${known}, got ${result.ok ? result.size : result.message}`);
      }
    } else if (row.expect === 'ok') {
      if (!result.ok) problems.push(`${rel}: must decode, got ${result.message}`);
      else if (declared && !row.width_x_height.includes('(') && result.size !== `${declared[1]}x${declared[2]}`) {
        problems.push(`${rel}: size ${result.size}, manifest ${row.width_x_height}`);
      }
    } else if ((row.expect === 'error' || row.expect === 'reject') && result.ok) {
      problems.push(`${rel}: must fail, decoded as ${result.size}`);
    }
  }
  assert.deepEqual(problems, []);
});
