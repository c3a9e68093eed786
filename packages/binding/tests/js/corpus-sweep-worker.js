'use strict';

// Child process of the corpus sweep: decodes each listed file (and truncated copies) and
// prints one JSON line per file, so that a crash names the file it happened on.
const fs = require('node:fs');
const path = require('node:path');
const { loadModule } = require('./helpers');

const { Transformer } = loadModule();
const [corpus, listFile] = process.argv.slice(2);

const OUTPUTS = [
  ['pngSync'], ['jpegSync', 80], ['webpSync', 75], ['webpLosslessSync'], ['avifSync', { speed: 10 }],
  ['bmpSync'], ['icoSync'], ['tiffSync'], ['pnmSync'], ['tgaSync'],
];

// Every output of a small resized copy: nothing may crash, and every failure must be an
// ordinary error.
function encodeAll(bytes) {
  const failures = [];
  const t = new Transformer(bytes).rotate().resize(48);
  for (const [method, option] of OUTPUTS) {
    try {
      t[method](option);
    } catch (err) {
      failures.push(`${method}: ${err.code} ${err.message}`);
    }
  }
  // Every pixel operation on the decoded layout, then grayscale on its own.
  const chains = [
    (x) => x.invert().adjustContrast(15).blur(1.5).unsharpen(1, 3).filter3x3([0, -1, 0, -1, 5, -1, 0, -1, 0])
      .brighten(-20).huerotate(90),
    (x) => x.grayscale(),
  ];
  for (const chain of chains) {
    try {
      chain(new Transformer(bytes).resize(48)).tiffSync();
    } catch (err) {
      failures.push(`opsSync: ${err.code} ${err.message}`);
    }
  }
  return failures;
}

function attempt(bytes, encode = false) {
  try {
    const meta = new Transformer(bytes).metadataSync(true);
    const encodeFailures = encode ? encodeAll(bytes) : [];
    return { ok: true, size: `${meta.width}x${meta.height}`, format: meta.format, encodeFailures };
  } catch (err) {
    return { ok: false, code: err.code, message: err.message };
  }
}

for (const rel of fs.readFileSync(listFile, 'utf8').split('\n').filter(Boolean)) {
  process.stdout.write(`START ${rel}\n`);
  const bytes = fs.readFileSync(path.join(corpus, rel));
  const result = attempt(bytes, true);
  const cuts = [];
  for (const fraction of [0.1, 0.5, 0.9]) {
    const cut = attempt(bytes.subarray(0, Math.floor(bytes.length * fraction)));
    if (!cut.ok) cuts.push(cut);
  }
  process.stdout.write(`${JSON.stringify({ rel, result, cuts })}\n`);
}
