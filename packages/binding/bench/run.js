'use strict';

// Times the module against sharp on the same jobs and prints the ratios (ours ÷ theirs:
// below 1 means we are faster). Inputs are generated once into .cache/.
const fs = require('node:fs');
const path = require('node:path');
const { performance } = require('node:perf_hooks');
const sharp = require('sharp');
const { spawnSync } = require('node:child_process');
const binding = require('..');
const { benchPngOptimise } = require('./png_optimise');

const { Transformer, compressJpegSync } = binding;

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

// Lossless JPEG recompression against the command-line transcoders a user would reach
// for: Debian's jpegtran (libjpeg-turbo) and mozjpeg's own, built with the module.
function compareTranscoders(jpeg) {
  const input = path.join(cacheDir, 'photo-12mp.jpg');
  const mozjpegTran = path.join(__dirname, '..', '..', '..', 'build', 'release', 'mozjpeg_build-prefix',
    'src', 'mozjpeg_build-build', 'jpegtran');
  const tools = [
    ['jpegtran (libjpeg-turbo)', 'jpegtran', ['-copy', 'none', '-optimize', '-progressive', input]],
    ['jpegtran (mozjpeg)', mozjpegTran, ['-copy', 'none', input]],
  ];
  const start = performance.now();
  const ours = compressJpegSync(jpeg);
  const oursMs = performance.now() - start;
  console.log(`lossless transcode of ${jpeg.length} bytes: ours ${ours.length} bytes in ${oursMs.toFixed(0)} ms`);
  for (const [name, command, args] of tools) {
    const t0 = performance.now();
    const run = spawnSync(command, args, { maxBuffer: 1 << 28 });
    const ms = performance.now() - t0;
    if (run.error || run.status !== 0) {
      console.log(`${name}: not available (${run.error ? run.error.code : run.status})`);
      continue;
    }
    console.log(`${name}: ${run.stdout.length} bytes in ${ms.toFixed(0)} ms; size ratio ${(ours.length / run.stdout.length).toFixed(3)}, time ratio ${(oursMs / ms).toFixed(2)}`);
  }
}

async function main() {
  const jpeg = await makeInput('photo-12mp.jpg', 4000, 3000, 3, (s) => s.jpeg({ quality: 90 }).toBuffer());
  const png = await makeInput('rgba-3mp.png', 2000, 1500, 4, (s) => s.png().toBuffer());
  const rgba = new Transformer(png).rawPixelsSync();

  const kernel = [0, -1, 0, -1, 5, -1, 0, -1, 0];
  const jobs = [
    ['decode 12 MP JPEG to raw pixels', () => new Transformer(jpeg).rawPixelsSync(), () => sharp(jpeg).raw().toBuffer()],
    ['decode 3 MP RGBA PNG to raw pixels', () => new Transformer(png).rawPixelsSync(), () => sharp(png).raw().toBuffer()],
    ['12 MP JPEG, resize to 800 wide, WebP q75', () => new Transformer(jpeg).resize(800).webp(75),
      () => sharp(jpeg).resize(800).webp({ quality: 75 }).toBuffer()],
    ['12 MP JPEG, resize to 800 wide, JPEG q80', () => new Transformer(jpeg).resize(800).jpeg(80),
      () => sharp(jpeg).resize(800).jpeg({ quality: 80 }).toBuffer()],
    ['12 MP JPEG, resize to 800 wide, PNG', () => new Transformer(jpeg).resize(800).png(),
      () => sharp(jpeg).resize(800).png().toBuffer()],
    ['3 MP RGBA PNG, fast resize to half, PNG', () => new Transformer(png).fastResize({ width: 1000 }).png(),
      () => sharp(png).resize(1000).png().toBuffer()],
    ['32 jobs at once: 12 MP JPEG → 800 wide WebP',
      () => Promise.all(Array.from({ length: 32 }, () => new Transformer(jpeg).resize(800).webp(75))),
      () => Promise.all(Array.from({ length: 32 }, () => sharp(jpeg).resize(800).webp({ quality: 75 }).toBuffer()))],
    ['3 MP RGBA: blur sigma 3, raw', () => Transformer.fromRgbaPixels(rgba, 2000, 1500).blur(3).rawPixels(),
      () => sharp(rgba, { raw: { width: 2000, height: 1500, channels: 4 } }).blur(3).raw().toBuffer()],
    ['3 MP RGBA: grayscale, raw', () => Transformer.fromRgbaPixels(rgba, 2000, 1500).grayscale().rawPixels(),
      () => sharp(rgba, { raw: { width: 2000, height: 1500, channels: 4 } }).grayscale().raw().toBuffer()],
    ['3 MP RGBA: 3x3 filter, raw', () => Transformer.fromRgbaPixels(rgba, 2000, 1500).filter3x3(kernel).rawPixels(),
      () => sharp(rgba, { raw: { width: 2000, height: 1500, channels: 4 } })
        .convolve({ width: 3, height: 3, kernel }).raw().toBuffer()],
  ];

  console.log(`sharp ${sharp.versions.sharp} (libvips ${sharp.versions.vips}), node ${process.version}`);
  console.log('job | ours ms | sharp ms | ratio');
  for (const [name, ours, theirs] of jobs) {
    const a = await time(ours, 5);
    const b = await time(theirs, 5);
    console.log(`${name} | ${a.toFixed(1)} | ${b.toFixed(1)} | ${(a / b).toFixed(2)}`);
  }
  compareTranscoders(jpeg);
  await benchPngOptimise(binding, [path.join(cacheDir, 'rgba-3mp.png')]);
  console.log(`peak RSS ${(process.resourceUsage().maxRSS / 1024).toFixed(0)} MiB`);
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
