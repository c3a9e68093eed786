'use strict';

// Lossless PNG optimisation: ours with the defaults against Debian's optipng -o2 (when
// installed) on the same files: total bytes out and wall time for the whole set. Ours
// takes all files at once through the Promise form; optipng is one process over them.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { performance } = require('node:perf_hooks');
const { corpusDir } = require('./inputs');

function pngFiles(dir) {
  if (!fs.existsSync(dir)) return [];
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const p = path.join(dir, e.name);
    if (e.isDirectory()) return e.name === 'corrupt' ? [] : pngFiles(p);
    return e.name.endsWith('.png') ? [p] : [];
  });
}

function hasOptipng() {
  try {
    execFileSync('optipng', ['-v'], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}

function runOptipng(files) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'optipng-'));
  const copies = files.map((f, i) => {
    const p = path.join(dir, `${i}.png`);
    fs.copyFileSync(f, p);
    return p;
  });
  const start = performance.now();
  execFileSync('optipng', ['-quiet', '-o2', ...copies], { stdio: 'ignore' });
  const ms = performance.now() - start;
  const bytes = copies.reduce((n, p) => n + fs.statSync(p).size, 0);
  fs.rmSync(dir, { recursive: true, force: true });
  return { bytes, ms };
}

async function runOurs(optimise, files) {
  const inputs = files.map((f) => fs.readFileSync(f));
  const start = performance.now();
  const outputs = await Promise.all(inputs.map((input) => optimise(input)));
  const ms = performance.now() - start;
  const larger = outputs.filter((out, i) => out.length > inputs[i].length).length;
  return { bytes: outputs.reduce((n, b) => n + b.length, 0), ms, larger };
}

// `extra` are further large PNG files to include. Gives the ratios ours ÷ optipng of
// bytes and time, when optipng ran.
exports.benchPngOptimise = async (binding, extra) => {
  if (typeof binding.losslessCompressPng !== 'function') {
    console.log('losslessCompressPng not exported; PNG optimisation skipped');
    return null;
  }
  const files = [...pngFiles(path.join(corpusDir, 'png')), ...extra];
  if (files.length === 0) return null;
  const inBytes = files.reduce((n, f) => n + fs.statSync(f).size, 0);
  const ours = await runOurs(binding.losslessCompressPng, files);
  console.log(`\nPNG optimisation of ${files.length} files, ${inBytes} bytes in`);
  console.log('tool | bytes out | wall ms');
  console.log(`ours (defaults, Promise form) | ${ours.bytes} | ${ours.ms.toFixed(0)}`);
  if (ours.larger > 0) console.log(`  ${ours.larger} outputs larger than their input!`);
  if (hasOptipng()) {
    const theirs = runOptipng(files);
    console.log(`optipng -o2 | ${theirs.bytes} | ${theirs.ms.toFixed(0)}`);
    return { bytes: ours.bytes / theirs.bytes, time: ours.ms / theirs.ms };
  }
  console.log('optipng not installed (apt-get install optipng); comparison skipped');
  return null;
};
