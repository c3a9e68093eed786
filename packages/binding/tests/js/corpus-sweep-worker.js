'use strict';

// Child process of the corpus sweep: decodes each listed file (and truncated copies) and
// prints one JSON line per file, so that a crash names the file it happened on.
const fs = require('node:fs');
const path = require('node:path');
const { loadModule } = require('./helpers');

const { Transformer } = loadModule();
const [corpus, listFile] = process.argv.slice(2);

function attempt(bytes) {
  try {
    const meta = new Transformer(bytes).metadataSync(true);
    return { ok: true, size: `${meta.width}x${meta.height}`, format: meta.format };
  } catch (err) {
    return { ok: false, code: err.code, message: err.message };
  }
}

for (const rel of fs.readFileSync(listFile, 'utf8').split('\n').filter(Boolean)) {
  process.stdout.write(`START ${rel}\n`);
  const bytes = fs.readFileSync(path.join(corpus, rel));
  const result = attempt(bytes);
  const cuts = [];
  for (const fraction of [0.1, 0.5, 0.9]) {
    const cut = attempt(bytes.subarray(0, Math.floor(bytes.length * fraction)));
    if (!cut.ok) cuts.push(cut);
  }
  process.stdout.write(`${JSON.stringify({ rel, result, cuts })}\n`);
}
