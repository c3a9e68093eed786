'use strict';

// Times the module against sharp on the same jobs and prints the ratios (ours ÷ theirs:
// below 1 means we are faster). Inputs are generated once into .cache/.
const fs = require('node:fs');
const path = require('node:path');
const { performance } = require('node:perf_hooks');
const sharp = require('sharp');
const { execFileSync, spawnSync } = require('node:child_process');
const binding = require('..');
const { benchPngOptimise } = require('./png_optimise');

const { Transformer, compressJpegSync, pngQuantizeSync } = binding;

const cacheDir = path.join(__dirname, '.cache');
const corpusDir = process.env.IMGBIND_CORPUS || path.join(__dirname, '..', '..', '..', '..', 'shared', 'corpus');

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
  await quantizeBench();
  console.log(`peak RSS ${(process.resourceUsage().maxRSS / 1024).toFixed(0)} MiB`);
}

// ---- Palette quantisation: ours against pngquant and sharp --------------------------

function isRgba8(png) {
  return png.length > 26 && png.readUInt32BE(12) === 0x49484452 && png[24] === 8 && png[25] === 6;
}

// The 8-bit RGBA files of the corpus that are meant to decode.
function corpusRgbaPngs() {
  const manifest = path.join(corpusDir, 'MANIFEST.tsv');
  if (!fs.existsSync(manifest)) return [];
  return fs.readFileSync(manifest, 'utf8').split('\n').slice(1)
    .map((line) => line.split('\t'))
    .filter((cols) => cols[0].startsWith('png/') && cols[0].endsWith('.png') && cols[4] !== 'error')
    .map((cols) => ({ name: cols[0], bytes: fs.readFileSync(path.join(corpusDir, cols[0])) }))
    .filter((item) => isRgba8(item.bytes));
}

// Large real pictures given an alpha channel of their own luminance (derived, cached).
async function derivedRgbaPngs() {
  const sources = ['png/large/Exoplanet_Phase_Curve_Diagram.png', 'png/photo/kodim23.png'];
  const out = [];
  for (const source of sources) {
    const file = path.join(corpusDir, source);
    if (!fs.existsSync(file)) continue;
    const name = `${path.basename(source, '.png')}-rgba.png`;
    const cached = path.join(cacheDir, name);
    if (!fs.existsSync(cached)) {
      const { data, info } = await sharp(file).removeAlpha().raw().toBuffer({ resolveWithObject: true });
      const rgba = Buffer.alloc(info.width * info.height * 4);
      for (let i = 0, j = 0; i < data.length; i += 3, j += 4) {
        data.copy(rgba, j, i, i + 3);
        rgba[j + 3] = Math.round(0.299 * data[i] + 0.587 * data[i + 1] + 0.114 * data[i + 2]);
      }
      const raw = { raw: { width: info.width, height: info.height, channels: 4 } };
      fs.mkdirSync(cacheDir, { recursive: true });
      fs.writeFileSync(cached, await sharp(rgba, raw).png().toBuffer());
    }
    out.push({ name: `${name} (derived from ${source})`, bytes: fs.readFileSync(cached) });
  }
  return out;
}

function hasPngquant() {
  try {
    execFileSync('pngquant', ['--version'], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}

// Exit code 99 is pngquant's "quality too low"; the result is then nothing.
function pngquant(input) {
  try {
    return execFileSync('pngquant', ['--quality=70-99', '--speed=5', '-'], { input, maxBuffer: 1 << 30 });
  } catch (err) {
    if (err.status === 99) return null;
    throw err;
  }
}

function ours(input) {
  try {
    return pngQuantizeSync(input);
  } catch (err) {
    if (err.message === 'quantize failed QUALITY_TOO_LOW') return null;
    throw err;
  }
}

// Straight RGBA samples of a decoded PNG, through our own decoder (no colour management).
function rgbaOf(png) {
  const t = new Transformer(png);
  const { colorType, width, height } = t.metadataSync();
  const raw = t.rawPixelsSync();
  if (colorType === 3) return raw;
  if (colorType !== 2) throw new Error(`unexpected colour type ${colorType}`);
  const out = Buffer.alloc(width * height * 4, 255);
  for (let i = 0, j = 0; i < raw.length; i += 3, j += 4) raw.copy(out, j, i, i + 3);
  return out;
}

// Over premultiplied colour and alpha, so the colour of transparent pixels does not count.
function psnr(reference, candidate) {
  const a = rgbaOf(reference);
  const b = rgbaOf(candidate);
  let squared = 0;
  for (let i = 0; i < a.length; i += 4) {
    for (let c = 0; c < 3; c += 1) {
      const d = (a[i + c] * a[i + 3] - b[i + c] * b[i + 3]) / 255;
      squared += d * d;
    }
    squared += (a[i + 3] - b[i + 3]) ** 2;
  }
  const mse = squared / a.length;
  return mse === 0 ? Infinity : 10 * Math.log10((255 * 255) / mse);
}

async function quantizeBench() {
  if (typeof pngQuantizeSync !== 'function') {
    console.log('pngQuantizeSync is not exported by this build: quantisation skipped');
    return;
  }
  const tools = [['ours', ours], ['sharp', (input) => sharp(input).png({ palette: true }).toBuffer()]];
  if (hasPngquant()) {
    tools.splice(1, 0, ['pngquant', pngquant]);
    const spawn = await time(() => execFileSync('pngquant', ['--version']), 9);
    console.log(`\npngquant ${execFileSync('pngquant', ['--version']).toString().trim()}, process start ${spawn.toFixed(1)} ms (included below)`);
  } else {
    console.log('\npngquant not installed (apt-get install pngquant): its rows are left out');
  }
  const inputs = [...corpusRgbaPngs(), ...(await derivedRgbaPngs())];
  console.log('quantise 8-bit RGBA, quality 70-99, speed 5 | tool | bytes | ms | PSNR dB');
  for (const { name, bytes } of inputs) {
    const size = `${bytes.readUInt32BE(16)}x${bytes.readUInt32BE(20)}`;
    const rounds = bytes.length > 1 << 20 ? 3 : 9;
    for (const [tool, run] of tools) {
      const out = await run(bytes);
      if (!out) {
        console.log(`${name} ${size} (${bytes.length} B) | ${tool} | quality too low | | `);
        continue;
      }
      const ms = await time(() => run(bytes), rounds);
      console.log(`${name} ${size} (${bytes.length} B) | ${tool} | ${out.length} | ${ms.toFixed(1)} | ${psnr(bytes, out).toFixed(2)}`);
    }
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
