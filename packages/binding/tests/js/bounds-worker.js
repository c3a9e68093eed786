'use strict';

// Child process of the resource-bounds test: runs one call on one input file and prints
// its outcome with the peak resident size before and after, so that each input's memory
// is measured on its own.
const fs = require('node:fs');
const { loadModule } = require('./helpers');

const { Transformer, compressJpegSync, losslessCompressPngSync, pngQuantizeSync } = loadModule();

// The input names the side of a square of RGBA zeros that is given as raw pixels.
const rgbaSquare = (b) => {
  const side = Number(b.toString());
  return Transformer.fromRgbaPixels(Buffer.alloc(side * side * 4), side, side);
};

const CALLS = {
  metadata: (b) => new Transformer(b).metadataSync(),
  resizeJpeg: (b) => new Transformer(b).resize(100).jpegSync(),
  png: (b) => new Transformer(b).pngSync(),
  rotatedPng: (b) => new Transformer(b).rotate(3).pngSync(),
  svg: (b) => Transformer.fromSvg(b).pngSync(),
  compressJpeg: (b) => compressJpegSync(b),
  reencodeJpeg: (b) => compressJpegSync(b, { quality: 80 }),
  losslessPng: (b) => losslessCompressPngSync(b),
  quantise: (b) => pngQuantizeSync(b),
  rgbaTurned: (b) => rgbaSquare(b).rotate(3).rawPixels(),
  rgbaCropped: (b) => rgbaSquare(b).crop(1, 1, 11998, 11998).rawPixels(),
  rgbaDoubled: (b) => rgbaSquare(b).resize(24000).rawPixels(),
};

const [file, call] = process.argv.slice(2);
const bytes = fs.readFileSync(file);
// The peak of this process image itself: the usage counters also keep the peak of the
// parent that forked it.
const peakKiB = () => {
  try {
    return Number(/VmHWM:\s+(\d+)/.exec(fs.readFileSync('/proc/self/status', 'utf8'))[1]);
  } catch {
    return process.resourceUsage().maxRSS;
  }
};
const before = peakKiB();
const started = process.hrtime.bigint();
const cpuStarted = process.cpuUsage();
(async () => {
  let outcome;
  try {
    await CALLS[call](bytes);
    outcome = { ok: true };
  } catch (err) {
    outcome = { ok: false, code: err.code, message: err.message };
  }
  const ms = Number(process.hrtime.bigint() - started) / 1e6;
  // Processor time as well: on a loaded machine the wall time says little.
  const cpu = process.cpuUsage(cpuStarted);
  const cpuMs = (cpu.user + cpu.system) / 1e3;
  process.stdout.write(
    `${JSON.stringify({ ...outcome, grownKiB: peakKiB() - before, ms, cpuMs })}\n`,
  );
})();
