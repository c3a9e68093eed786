'use strict';

// How the size of Node's worker pool (UV_THREADPOOL_SIZE) changes the module's throughput:
// 32 jobs at once, at several pool sizes, each size in a child process of its own. The
// real photos when the corpus is there, else the synthetic inputs.
const os = require('node:os');
const sharp = require('sharp');
const { inputSets } = require('./inputs');
const { measure } = require('./concurrent');
const { median } = require('./timing');

const sizes = (process.env.BENCH_POOL_SIZES || '1,2,4,8,15').split(',').map(Number);
const rounds = Number(process.env.BENCH_CONCURRENT_ROUNDS || 5);
const count = 32;

async function main() {
  const sets = await inputSets(sharp);
  const set = sets[sets.length - 1];
  const jobs = [
    ['webp', `12 MP JPEG → 800 wide → WebP q75`, set.jpeg.file],
    ['png-half', `3 MP RGBA PNG → half (fastResize) → PNG`, set.png.file],
  ];
  console.log(`${count} jobs at once, median of ${rounds} rounds; ${os.availableParallelism()} cores, ` +
    `load average ${os.loadavg().map((l) => l.toFixed(1)).join(' ')}`);
  console.log(`input set "${set.name}": ${set.label}`);
  for (const [job, label, input] of jobs) {
    console.log(`\n${label}`);
    console.log('UV_THREADPOOL_SIZE | ms for all | images per s | speed-up over 1 | CPU ms per job | peak RSS MiB');
    let base = null;
    for (const poolSize of sizes) {
      const { samples, cpuMsPerJob, maxRssMiB } = measure('ours', job, { count, rounds, input, poolSize });
      const ms = median(samples);
      base ??= ms;
      console.log(`${poolSize} | ${ms.toFixed(0)} | ${((count * 1000) / ms).toFixed(1)} | ` +
        `${(base / ms).toFixed(2)} | ${cpuMsPerJob.toFixed(0)} | ${maxRssMiB.toFixed(0)}`);
    }
  }
  console.log(`\nload average at the end ${os.loadavg().map((l) => l.toFixed(1)).join(' ')}`);
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
