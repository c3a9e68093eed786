'use strict';

// Times the module against what users would otherwise pick, on the same jobs, and prints
// the ratios ours ÷ theirs: below 1 means we are faster. Every timed row is the median of
// per-round ratios, the two sides run in turns. BENCH_ROUNDS and BENCH_CONCURRENT_ROUNDS
// set the round counts.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { performance } = require('node:perf_hooks');
const { execFileSync, spawnSync } = require('node:child_process');
const sharp = require('sharp');
const binding = require('..');
const { benchPngOptimise } = require('./png_optimise');
const { cacheDir, corpusDir, cached, inputSets, rgbaPng } = require('./inputs');
const { measure } = require('./concurrent');
const { median, compare, time } = require('./timing');

const { Transformer, Orientation, compressJpegSync, pngQuantizeSync } = binding;

const rounds = Number(process.env.BENCH_ROUNDS || 7);
const concurrentRounds = Number(process.env.BENCH_CONCURRENT_ROUNDS || 5);
const repoRoot = path.join(__dirname, '..', '..', '..');

// Results for the closing summary: one line per ratio, one column per input set.
const summary = new Map();
function record(row, set, text) {
  if (!summary.has(row)) summary.set(row, new Map());
  summary.get(row).set(set, text);
}

const fmt = (v, digits = 1) => (Number.isFinite(v) ? v.toFixed(digits) : String(v));

// ---- Single jobs against sharp --------------------------------------------------------

// sharp shrinks a JPEG while decoding it when a resize follows; an sRGB pipeline
// colourspace turns that off, so it decodes every pixel as we do.
const sharpFull = (input) => sharp(input).pipelineColourspace('srgb');

function jpegJobs(jpeg) {
  const resized = [
    ['WebP q75', (t) => t.webp(75), (s) => s.webp({ quality: 75 })],
    ['JPEG q80', (t) => t.jpeg(80), (s) => s.jpeg({ quality: 80 })],
    ['PNG', (t) => t.png(), (s) => s.png()],
  ];
  return [
    ...resized.map(([name, ours, theirs]) => ({
      name: `12 MP JPEG → 800 wide → ${name}`,
      ours: () => ours(new Transformer(jpeg).resize(800)),
      others: [
        ['sharp default', () => theirs(sharp(jpeg).resize(800)).toBuffer()],
        ['sharp full decode', () => theirs(sharpFull(jpeg).resize(800)).toBuffer()],
      ],
    })),
    {
      name: 'decode 12 MP JPEG to raw',
      ours: () => new Transformer(jpeg).rawPixels(),
      others: [['sharp', () => sharp(jpeg).raw().toBuffer()]],
    },
  ];
}

function pngJobs(png, rgba, width, height) {
  const raw = { raw: { width, height, channels: 4 } };
  const fromRaw = () => Transformer.fromRgbaPixels(rgba, width, height);
  const kernel = [0, -1, 0, -1, 5, -1, 0, -1, 0];
  const half = width >> 1;
  const job = (name, ours, theirs) => ({ name, ours, others: [['sharp', theirs]] });
  return [
    job('decode 3 MP RGBA PNG to raw', () => new Transformer(png).rawPixels(),
      () => sharp(png).raw().toBuffer()),
    job('3 MP RGBA PNG → half → PNG, fastResize', () => new Transformer(png).fastResize({ width: half }).png(),
      () => sharp(png).resize(half).png().toBuffer()),
    job('3 MP RGBA PNG → half → PNG, resize', () => new Transformer(png).resize(half).png(),
      () => sharp(png).resize(half).png().toBuffer()),
    job('3 MP RGBA raw: blur σ 3', () => fromRaw().blur(3).rawPixels(),
      () => sharp(rgba, raw).blur(3).raw().toBuffer()),
    job('3 MP RGBA raw: rotate 90', () => fromRaw().rotate(Orientation.Rotate90Cw).rawPixels(),
      () => sharp(rgba, raw).rotate(90).raw().toBuffer()),
    job('3 MP RGBA raw: grayscale', () => fromRaw().grayscale().rawPixels(),
      () => sharp(rgba, raw).grayscale().raw().toBuffer()),
    job('3 MP RGBA raw: 3×3 filter', () => fromRaw().filter3x3(kernel).rawPixels(),
      () => sharp(rgba, raw).convolve({ width: 3, height: 3, kernel }).raw().toBuffer()),
    job('3 MP RGBA raw: no operation', () => fromRaw().rawPixels(),
      () => sharp(rgba, raw).raw().toBuffer()),
  ];
}

async function singleJobs(sets) {
  console.log(`\njob | input | against | ours ms | theirs ms | ratio`);
  for (const set of sets) {
    const png = set.png.bytes;
    const { width, height } = new Transformer(png).metadataSync();
    const rgba = new Transformer(png).rawPixelsSync();
    for (const { name, ours, others } of [...jpegJobs(set.jpeg.bytes), ...pngJobs(png, rgba, width, height)]) {
      const result = await compare(ours, others.map(([, fn]) => fn), rounds);
      others.forEach(([against], k) => {
        const { ms, ratio } = result.others[k];
        console.log(`${name} | ${set.name} | ${against} | ${fmt(result.oursMs)} | ${fmt(ms)} | ${fmt(ratio, 2)}`);
        record(`${name} (vs ${against})`, set.name, fmt(ratio, 2));
      });
    }
  }
}

// ---- Many jobs at once ---------------------------------------------------------------

// Ours and sharp (at its default and at full decode) in child processes, in turns
// (BENCH_CONCURRENT_PAIRS rounds of the three, 3 by default):
// each ratio is the median over the rounds, with the lowest and highest beside it as the
// noise. The CPU time per job counts every thread of the process and is much less
// affected by other load on the machine than the time for all.
async function concurrentJobs(sets) {
  const count = 32;
  const pairs = Number(process.env.BENCH_CONCURRENT_PAIRS || 3);
  console.log(`\n${count} WebP jobs at once (12 MP JPEG → 800 wide → WebP q75), each side in a child process, ` +
    `${pairs} pairs in turns`);
  console.log('input | UV_THREADPOOL_SIZE | against | ours ms | theirs ms | time ratio (range) | ' +
    'ours CPU ms per job | theirs CPU ms per job | CPU ratio | ours peak RSS MiB | theirs peak RSS MiB | RSS ratio');
  const range = (values) => `${fmt(Math.min(...values), 2)}–${fmt(Math.max(...values), 2)}`;
  const others = [['sharp', 'sharp default'], ['sharp-full', 'sharp full decode']];
  for (const set of sets) {
    for (const poolSize of [4, 15]) {
      const options = { count, rounds: concurrentRounds, input: set.jpeg.file, poolSize };
      const runs = [];
      for (let i = 0; i < pairs; i += 1) {
        const ours = measure('ours', 'webp', options);
        const theirs = others.map(([library]) => measure(library, 'webp', options));
        runs.push({ ours, theirs });
      }
      others.forEach(([, against], k) => {
        const oursOf = (field) => median(runs.map((r) => r.ours[field]));
        const theirsOf = (field) => median(runs.map((r) => r.theirs[k][field]));
        const times = runs.map((r) => median(r.ours.samples) / median(r.theirs[k].samples));
        const ratio = median(times);
        const cpu = median(runs.map((r) => r.ours.cpuMsPerJob / r.theirs[k].cpuMsPerJob));
        const rss = oursOf('maxRssMiB') / theirsOf('maxRssMiB');
        console.log(`${set.name} | ${poolSize} | ${against} | ${fmt(median(runs.map((r) => median(r.ours.samples))), 0)} | ` +
          `${fmt(median(runs.map((r) => median(r.theirs[k].samples))), 0)} | ${fmt(ratio, 2)} (${range(times)}) | ` +
          `${fmt(oursOf('cpuMsPerJob'), 0)} | ${fmt(theirsOf('cpuMsPerJob'), 0)} | ${fmt(cpu, 2)} | ` +
          `${fmt(oursOf('maxRssMiB'), 0)} | ${fmt(theirsOf('maxRssMiB'), 0)} | ${fmt(rss, 2)}`);
        record(`${count} WebP jobs, pool ${poolSize}, vs ${against}: time`, set.name, fmt(ratio, 2));
        record(`${count} WebP jobs, pool ${poolSize}, vs ${against}: CPU`, set.name, fmt(cpu, 2));
        record(`${count} WebP jobs, pool ${poolSize}, vs ${against}: peak RSS`, set.name, fmt(rss, 2));
      });
    }
  }
}

// ---- Lossless JPEG transcoding against jpegtran --------------------------------------

// mozjpeg's own jpegtran: IMGBIND_JPEGTRAN, else one that a mozjpeg build left in the
// repository's cache or a build tree (the library build itself installs none). The
// instrumented and cross-compiled copies are passed over: only a binary that runs counts.
function findMozjpegTran() {
  if (process.env.IMGBIND_JPEGTRAN) return process.env.IMGBIND_JPEGTRAN;
  const within = (dir, pick) => (fs.existsSync(dir) ? fs.readdirSync(dir).flatMap(pick) : []);
  const candidates = [
    ...within(path.join(repoRoot, '.cache'), (d) => [path.join(repoRoot, '.cache', d, 'bin', 'jpegtran')]),
    ...within(path.join(repoRoot, 'build'), (b) =>
      within(path.join(repoRoot, 'build', b), (d) =>
        d.startsWith('mozjpeg_build')
          ? [path.join(repoRoot, 'build', b, d, 'src', 'mozjpeg_build-build', 'jpegtran')]
          : [])),
  ].filter((p) => !/-(asan|fuzz)\b/.test(p) && fs.existsSync(p));
  return candidates.find((p) => spawnSync(p, ['-version']).status === 0) || null;
}

function compareTranscoders(sets) {
  const mozjpeg = findMozjpegTran();
  const tools = [['jpegtran (libjpeg-turbo, Debian)', 'jpegtran', ['-copy', 'none', '-optimize', '-progressive']]];
  if (mozjpeg) {
    tools.push(['jpegtran (mozjpeg)', mozjpeg, ['-copy', 'none']]);
    console.log(`\nmozjpeg's jpegtran: ${mozjpeg}`);
  } else {
    console.log("\nmozjpeg's jpegtran not found (the module's build installs none; " +
      'IMGBIND_JPEGTRAN=path names one): compared with Debian\'s jpegtran only');
  }
  console.log('lossless JPEG transcode, median of 3, tools as processes over the file (their start included)');
  console.log('input | tool | bytes in | bytes out | ms | ours bytes | ours ms | size ratio | time ratio');
  for (const set of sets) {
    const { file, bytes } = set.jpeg;
    const ours = compressJpegSync(bytes);
    const oursMs = (() => {
      const samples = [];
      for (let i = 0; i < 3; i += 1) {
        const t0 = performance.now();
        compressJpegSync(bytes);
        samples.push(performance.now() - t0);
      }
      return median(samples);
    })();
    for (const [name, command, args] of tools) {
      const runs = [];
      let out = null;
      for (let i = 0; i < 3; i += 1) {
        const t0 = performance.now();
        const run = spawnSync(command, [...args, file], { maxBuffer: 1 << 28 });
        runs.push(performance.now() - t0);
        if (run.error || run.status !== 0) {
          out = { error: run.error ? run.error.code : `exit ${run.status}` };
          break;
        }
        out = run.stdout;
      }
      if (out.error) {
        console.log(`${set.name} | ${name} | not available (${out.error}; apt-get install libjpeg-turbo-progs)`);
        continue;
      }
      const ms = median(runs);
      const size = ours.length / out.length;
      console.log(`${set.name} | ${name} | ${bytes.length} | ${out.length} | ${fmt(ms, 0)} | ${ours.length} | ` +
        `${fmt(oursMs, 0)} | ${fmt(size, 3)} | ${fmt(oursMs / ms, 2)}`);
      record(`lossless JPEG vs ${name}: size`, set.name, fmt(size, 3));
      record(`lossless JPEG vs ${name}: time`, set.name, fmt(oursMs / ms, 2));
    }
  }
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
    const { bytes } = await cached(name, () => rgbaPng(sharp, file));
    out.push({ name: `${name} (derived from ${source})`, bytes });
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

function oursQuantize(input) {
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
  const tools = [['ours', oursQuantize], ['sharp', (input) => sharp(input).png({ palette: true }).toBuffer()]];
  if (hasPngquant()) {
    tools.splice(1, 0, ['pngquant', pngquant]);
    const spawn = await time(() => execFileSync('pngquant', ['--version']), 9);
    console.log(`\npngquant ${execFileSync('pngquant', ['--version']).toString().trim()}, process start ${spawn.toFixed(1)} ms (included below)`);
  } else {
    console.log('\npngquant not installed (apt-get install pngquant): its rows are left out');
  }
  const inputs = [...corpusRgbaPngs(), ...(await derivedRgbaPngs())];
  // Per other tool, the files that it and ours both quantised.
  const pairs = new Map(tools.slice(1).map(([tool]) => [tool, { ours: 0, theirs: 0, oursBytes: 0, theirBytes: 0, psnr: [] }]));
  console.log(`quantise ${inputs.length} 8-bit RGBA PNGs, quality 70-99, speed 5 | tool | bytes | ms | PSNR dB`);
  for (const { name, bytes } of inputs) {
    const size = `${bytes.readUInt32BE(16)}x${bytes.readUInt32BE(20)}`;
    const fileRounds = bytes.length > 1 << 20 ? 3 : 9;
    const results = new Map();
    for (const [tool, run] of tools) {
      const out = await run(bytes);
      if (!out) {
        console.log(`${name} ${size} (${bytes.length} B) | ${tool} | quality too low | | `);
        continue;
      }
      const ms = await time(() => run(bytes), fileRounds);
      const quality = psnr(bytes, out);
      console.log(`${name} ${size} (${bytes.length} B) | ${tool} | ${out.length} | ${ms.toFixed(1)} | ${quality.toFixed(2)}`);
      results.set(tool, { ms, bytes: out.length, psnr: quality });
    }
    const ours = results.get('ours');
    for (const [tool, pair] of pairs) {
      const theirs = results.get(tool);
      if (!ours || !theirs) continue;
      pair.ours += ours.ms;
      pair.theirs += theirs.ms;
      pair.oursBytes += ours.bytes;
      pair.theirBytes += theirs.bytes;
      pair.psnr.push(ours.psnr - theirs.psnr);
    }
  }
  const label = `quantise ${inputs.length} RGBA PNGs`;
  console.log('against | files both quantised | total ms ratio | total bytes ratio | median PSNR difference dB');
  for (const [tool, pair] of pairs) {
    const n = pair.psnr.length;
    if (n === 0) continue;
    const timeRatio = fmt(pair.ours / pair.theirs, 2);
    const bytesRatio = fmt(pair.oursBytes / pair.theirBytes, 3);
    const psnrDiff = fmt(median(pair.psnr), 2);
    console.log(`${tool} | ${n} | ${timeRatio} | ${bytesRatio} | ${psnrDiff}`);
    record(`${label} vs ${tool} (${n} both quantised): time`, 'corpus', timeRatio);
    record(`${label} vs ${tool} (${n} both quantised): bytes`, 'corpus', bytesRatio);
    record(`${label} vs ${tool} (${n} both quantised): PSNR dB difference`, 'corpus', psnrDiff);
  }
}

// ---- The whole run -------------------------------------------------------------------

function printSummary(columns) {
  console.log(`\nSummary: ours ÷ theirs (below 1: faster or smaller; PSNR: ours minus theirs)`);
  console.log(`ratio | ${columns.join(' | ')}`);
  for (const [row, values] of summary) {
    console.log(`${row} | ${columns.map((c) => values.get(c) ?? '-').join(' | ')}`);
  }
}

async function main() {
  // Results of earlier calls are not reused: every round decodes again, as ours does.
  sharp.cache(false);
  const sets = await inputSets(sharp);
  console.log(`sharp ${sharp.versions.sharp} (libvips ${sharp.versions.vips}, ${sharp.concurrency()} threads per image, ` +
    `operation cache off), node ${process.version}, ${os.availableParallelism()} cores, ` +
    `load average ${os.loadavg().map((l) => l.toFixed(1)).join(' ')}`);
  console.log(`${rounds} rounds per job (${concurrentRounds} for the concurrent ones), Promise forms on both sides`);
  for (const set of sets) console.log(`input set "${set.name}": ${set.label}`);
  if (sets.length === 1) console.log(`no corpus at ${corpusDir}: real photos left out`);

  await singleJobs(sets);
  await concurrentJobs(sets);
  compareTranscoders(sets);
  const optimise = await benchPngOptimise(binding, [path.join(cacheDir, 'rgba-3mp.png')]);
  if (optimise) {
    record('PNG optimise vs optipng -o2: bytes', 'corpus', fmt(optimise.bytes, 3));
    record('PNG optimise vs optipng -o2: time', 'corpus', fmt(optimise.time, 2));
  }
  await quantizeBench();
  printSummary([...sets.map((s) => s.name), 'corpus']);
  console.log(`load average at the end ${os.loadavg().map((l) => l.toFixed(1)).join(' ')}; ` +
    `peak RSS of this process ${(process.resourceUsage().maxRSS / 1024).toFixed(0)} MiB`);
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
