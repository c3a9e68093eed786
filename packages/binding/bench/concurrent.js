'use strict';

// Many jobs at once, each library in a child process of its own: libuv reads
// UV_THREADPOOL_SIZE once, when its pool starts, and the peak RSS is the process's own.
//
//   node concurrent.js LIBRARY JOB COUNT ROUNDS INPUT   (LIBRARY: ours | sharp | sharp-full)
//
// prints {"samples": [ms per round], "cpuMsPerJob": n, "maxRssMiB": n} on standard output;
// the CPU time counts every thread of the process over the timed rounds.
const fs = require('node:fs');
const { execFileSync } = require('node:child_process');
const { performance } = require('node:perf_hooks');

// What one job does with the input bytes, per library.
const jobs = {
  // 12 MP JPEG → 800 wide → WebP q75.
  webp: {
    ours: (binding, input) => new binding.Transformer(input).resize(800).webp(75),
    sharp: (sharp, input) => sharp(input).resize(800).webp({ quality: 75 }).toBuffer(),
    // Without the shrink while decoding, so that it decodes every pixel as we do.
    'sharp-full': (sharp, input) =>
      sharp(input).pipelineColourspace('srgb').resize(800).webp({ quality: 75 }).toBuffer(),
  },
  // 3 MP RGBA PNG → half size (fast resampler) → PNG.
  'png-half': {
    ours: (binding, input) => new binding.Transformer(input).fastResize({ width: 1000 }).png(),
    sharp: (sharp, input) => sharp(input).resize(1000).png().toBuffer(),
  },
};

async function child([library, job, count, rounds, input]) {
  const lib = library === 'ours' ? require('..') : require('sharp');
  const run = jobs[job][library];
  const bytes = fs.readFileSync(input);
  const batch = () => Promise.all(Array.from({ length: Number(count) }, () => run(lib, bytes)));
  await batch(); // warm-up, and the pool's threads started
  const samples = [];
  const cpuStart = process.cpuUsage();
  for (let i = 0; i < Number(rounds); i += 1) {
    const start = performance.now();
    await batch();
    samples.push(performance.now() - start);
  }
  const cpu = process.cpuUsage(cpuStart);
  const cpuMsPerJob = (cpu.user + cpu.system) / 1000 / (Number(count) * Number(rounds));
  process.stdout.write(JSON.stringify({ samples, cpuMsPerJob, maxRssMiB: peakRssMiB() }));
}

// The kernel's high-water mark of this process's own memory. getrusage's maxRSS would do
// elsewhere, but on Linux a child's starts with its parent's RSS at the fork.
function peakRssMiB() {
  try {
    const status = fs.readFileSync('/proc/self/status', 'utf8');
    const kib = Number(/^VmHWM:\s+(\d+) kB/m.exec(status)[1]);
    return kib / 1024;
  } catch {
    return process.resourceUsage().maxRSS / 1024;
  }
}

// Runs the child with the pool size given; returns its samples, CPU time and peak RSS.
function measure(library, job, { count, rounds, input, poolSize }) {
  const env = { ...process.env, UV_THREADPOOL_SIZE: String(poolSize) };
  const out = execFileSync(
    process.execPath,
    [__filename, library, job, String(count), String(rounds), input],
    { env, maxBuffer: 1 << 20, stdio: ['ignore', 'pipe', 'inherit'] },
  );
  return JSON.parse(out.toString());
}

if (require.main === module) {
  child(process.argv.slice(2)).catch((err) => {
    console.error(err);
    process.exit(1);
  });
}

module.exports = { measure };
