'use strict';

const { performance } = require('node:perf_hooks');

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

async function once(fn) {
  const start = performance.now();
  await fn();
  return performance.now() - start;
}

// Times `ours` and each of `others` in turns: each round runs all of them once, the order
// alternating, so a load that comes and goes hits both sides alike. Gives per contender
// the median ms and the median of the per-round ratios ours ÷ it.
async function compare(ours, others, rounds) {
  const all = [ours, ...others];
  for (const fn of all) await fn(); // warm-up
  const samples = all.map(() => []);
  for (let r = 0; r < rounds; r += 1) {
    const order = r % 2 ? [...all.keys()].reverse() : [...all.keys()];
    for (const i of order) samples[i].push(await once(all[i]));
  }
  return {
    oursMs: median(samples[0]),
    others: others.map((_, k) => ({
      ms: median(samples[k + 1]),
      ratio: median(samples[0].map((t, r) => t / samples[k + 1][r])),
    })),
  };
}

// The median of single runs after a warm-up.
async function time(fn, rounds) {
  await fn();
  const samples = [];
  for (let i = 0; i < rounds; i += 1) samples.push(await once(fn));
  return median(samples);
}

module.exports = { median, compare, time };
