'use strict';

// Times the module against sharp on the same jobs and prints the ratios (ours ÷ theirs:
// below 1 means we are faster). Inputs are generated once into .cache/.
const fs = require('node:fs');
const path = require('node:path');
const { performance } = require('node:perf_hooks');
const sharp = require('sharp');
const binding = require('..');
const { benchPngOptimise } = require('./png_optimise');

const { Transformer } = binding;

const cacheDir = path.join(__dirname, '.cache');

// A smooth, photo-like picture: noise enlarged, so it compresses like a real photo.
async function makeInput(name, width, height, channels, encode) {
  const file = path.join(cacheDir, name);
  if (fs.existsSync(file)) return fs.readFileSync(file);
  fs.mkdirSync(cacheDir, { recursive: true });
  const small = sharp({
    create: { width: width >> 4, height: height >> 4, channels, background: { r: 0, g: 0, b: 0, alpha: 0.5 }, noise: { type: 'gaussian', mean: 128, sigma: 60 } },
  });
  const seed = await small.png().toBuffer();
  const bytes = await encode(sharp(seed).resize(width, height, { kernel: 'cubic' }));
  fs.writeFileSync(file, bytes);
  return bytes;
}

async function time(fn, rounds) {
  await fn();  // warm-up
  const samples = [];
  for (let i = 0; i < rounds; i += 1) {
    const start = performance.now();
    await fn();
    samples.push(performance.now() - start);
  }
  samples.sort((a, b) => a - b);
  return samples[samples.length >> 1];
}

async function main() {
  const jpeg = await makeInput('photo-12mp.jpg', 4000, 3000, 3, (s) => s.jpeg({ quality: 90 }).toBuffer());
  const png = await makeInput('rgba-3mp.png', 2000, 1500, 4, (s) => s.png().toBuffer());

  const jobs = [
    ['decode 12 MP JPEG to raw pixels', () => new Transformer(jpeg).rawPixelsSync(), () => sharp(jpeg).raw().toBuffer()],
    ['decode 3 MP RGBA PNG to raw pixels', () => new Transformer(png).rawPixelsSync(), () => sharp(png).raw().toBuffer()],
  ];

  console.log(`sharp ${sharp.versions.sharp} (libvips ${sharp.versions.vips}), node ${process.version}`);
  console.log('job | ours ms | sharp ms | ratio');
  for (const [name, ours, theirs] of jobs) {
    const a = await time(ours, 9);
    const b = await time(theirs, 9);
    console.log(`${name} | ${a.toFixed(1)} | ${b.toFixed(1)} | ${(a / b).toFixed(2)}`);
  }
  await benchPngOptimise(binding, [path.join(cacheDir, 'rgba-3mp.png')]);
  console.log(`peak RSS ${(process.resourceUsage().maxRSS / 1024).toFixed(0)} MiB`);
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
