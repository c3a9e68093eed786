'use strict';

// Hostile SVG documents, each in a child process of its own (the bounds worker): none may
// abort the process, grow its peak by more than the bound, or hold the thread for
// minutes. Times are reported; the ceiling, on processor time so that a loaded machine
// does not trip it, only catches the cases that used to take minutes.
const test = require('node:test');
const zlib = require('node:zlib');
const { makePng, runInChildProcesses, sanitized, svgOf } = require('./helpers');

const MiB = 1024;  // in KiB, as the peak resident size is given
// A canvas of 1280 x 1280, the renderer's layers over it and the runtime's own.
const BOUND = 256 * MiB;
const CEILING_MS = 10000;

const filtered = (primitives) => svgOf(`<filter id="f">${primitives}</filter><rect width="10" height="10" fill="#08f" filter="url(#f)"/>`);
const values = (n) => Array(n).fill('1').join(' ');
const dataUrl = (type, bytes) => `data:${type};base64,${Buffer.from(bytes).toString('base64')}`;
const image = (href) => svgOf(`<image width="10" height="10" href="${href}"/><rect width="5" height="5"/>`);

function nestedFilteredGroups(depth) {
  let body = '<rect width="10" height="10"/>';
  for (let i = 0; i < depth; i += 1) body = `<g filter="url(#f)">${body}</g>`;
  return svgOf(`<filter id="f"><feOffset dx="0"/></filter>${body}`);
}

// Ten references at each of `levels` levels: 10^levels drawn rectangles.
function useFanOut(levels) {
  let defs = '<rect id="u0" width="1" height="1"/>';
  for (let i = 1; i <= levels; i += 1) defs += `<g id="u${i}">${`<use href="#u${i - 1}"/>`.repeat(10)}</g>`;
  return svgOf(`<defs>${defs}</defs><use href="#u${levels}"/>`);
}

function patternLaughs(levels) {
  let defs = '<pattern id="p0" width="1" height="1" patternUnits="userSpaceOnUse"><rect width="1" height="1"/></pattern>';
  for (let i = 1; i <= levels; i += 1) {
    const rects = Array.from({ length: 10 }, (_, k) => `<rect x="${k}" width="1" height="10" fill="url(#p${i - 1})"/>`);
    defs += `<pattern id="p${i}" width="10" height="10" patternUnits="userSpaceOnUse">${rects.join('')}</pattern>`;
  }
  return svgOf(`${defs}<rect width="10" height="10" fill="url(#p${levels})"/>`);
}

// The same, with the references made by stylesheet rules.
function styledFilteredGroups(depth) {
  return svgOf(`<style>g { filter: url(#f) }</style><filter id="f"><feOffset dx="0"/></filter>${'<g>'.repeat(depth)}<rect width="10" height="10"/>${'</g>'.repeat(depth)}`);
}

function styledPatternLaughs(levels) {
  let css = '';
  let defs = '<pattern id="p0" width="1" height="1" patternUnits="userSpaceOnUse"><rect width="1" height="1"/></pattern>';
  for (let i = 1; i <= levels; i += 1) {
    css += `.c${i} { fill: url(#p${i - 1}) }\n`;
    const rects = Array.from({ length: 10 }, (_, k) => `<rect class="c${i}" x="${k}" width="1" height="10"/>`);
    defs += `<pattern id="p${i}" width="10" height="10" patternUnits="userSpaceOnUse">${rects.join('')}</pattern>`;
  }
  return svgOf(`<style>${css}</style>${defs}<rect width="10" height="10" fill="url(#p${levels})"/>`);
}

// As drawing programs export: a class rule and a gradient for each of 2000 shapes.
function styledIllustration(shapes) {
  const ids = Array.from({ length: shapes }, (_, i) => i);
  const css = ids.map((i) => `.cls-${i}{fill:url(#g${i})}`).join('');
  const gradients = ids.map((i) => `<linearGradient id="g${i}"><stop offset="0" stop-color="#f00"/><stop offset="1" stop-color="#00f"/></linearGradient>`).join('');
  const shapesXml = ids.map((i) => `<rect class="cls-${i}" x="${i % 10}" width="1" height="10"/>`).join('');
  return svgOf(`<defs><style>${css}</style>${gradients}</defs>${shapesXml}`);
}

// A marker of ten rectangles at each of 20,000 vertices.
function markerFanOut() {
  const marker = `<marker id="m" markerUnits="userSpaceOnUse">${'<rect width="10" height="10" fill-opacity=".5"/>'.repeat(9)}</marker>`;
  return svgOf(`${marker}<path d="M0 0${'L1 1-1-1'.repeat(10000)}" marker-mid="url(#m)"/>`);
}

// A PNG header of 20000 x 20000 with the first rows only: the system's loader would
// allocate the whole picture before reading them.
const hugePng = () => makePng({ width: 20000, height: 20000, colorType: 6, idat: zlib.deflateSync(Buffer.alloc(80001 * 4)) });
const gif = Buffer.from('R0lGODlhAQABAIAAAP8AAAAAACwAAAAAAQABAAACAkQBADs=', 'base64');

// [name, document maker, 'renders' | 'fails']
const CASES = [
  ['feConvolveMatrix of order 22', () => filtered(`<feConvolveMatrix order="22" kernelMatrix="${values(484)}"/>`), 'renders'],
  ['feConvolveMatrix of order 1 x 401', () => filtered(`<feConvolveMatrix order="1 401" kernelMatrix="${values(401)}"/>`), 'renders'],
  ['feConvolveMatrix of order 22 in an embedded SVG', () => image(dataUrl('image/svg+xml', filtered(`<feConvolveMatrix order="22" kernelMatrix="${values(484)}"/>`))), 'renders'],
  ['feMorphology of radius 1e5', () => filtered('<feMorphology radius="100000"/>'), 'renders'],
  ['feTurbulence of 1e6 octaves', () => filtered('<feTurbulence baseFrequency="0.05" numOctaves="1000000"/>'), 'renders'],
  ['feGaussianBlur of deviation 1e6', () => filtered('<feGaussianBlur stdDeviation="1000000"/>'), 'renders'],
  ['250 nested filtered groups', () => nestedFilteredGroups(250), 'fails'],
  ['a chain of 10^5 feOffset', () => filtered('<feOffset dx="0"/>'.repeat(100000)), 'fails'],
  ['a chain of 2000 feOffset', () => filtered('<feOffset dx="0"/>'.repeat(2000)), 'fails'],
  ['1 MB of rectangles over the whole canvas', () => svgOf('<rect width="10" height="10" fill="#08f"/>'.repeat(23800)), 'renders'],
  ['a gradient of 25000 stops', () => svgOf(`<linearGradient id="g">${'<stop offset="0.5" stop-color="#f00"/>'.repeat(25000)}</linearGradient><rect width="10" height="10" fill="url(#g)"/>`), 'fails'],
  ['a <use> fan-out of 10^12', () => useFanOut(12), 'fails'],
  ['a pattern billion laughs', () => patternLaughs(9), 'fails'],
  ['a marker at 20000 vertices', markerFanOut, 'fails'],
  ['250 groups nested and filtered by a stylesheet rule', () => styledFilteredGroups(250), 'fails'],
  ['a pattern billion laughs through class rules', () => styledPatternLaughs(9), 'fails'],
  ['2000 shapes filled through class rules', () => styledIllustration(2000), 'renders'],
  ['60000 rules for every one of 20000 elements', () => svgOf(`<style>${'*{fill:url(#a)}'.repeat(60000)}</style>${'<g/>'.repeat(20000)}<rect id="a"/>`), 'fails'],
  ['a PNG picture of 20000 x 20000', () => image(dataUrl('image/png', hugePng())), 'renders'],
  ['a GIF picture', () => image(dataUrl('image/gif', gif)), 'renders'],
];

test('hostile SVG documents render or fail quickly, within the memory bound', { timeout: 600000 }, async (t) => {
  const cases = CASES.map(([name, make, expected]) => ({ name, make, call: 'svg', expected }));
  const judge = ({ name, expected }, r) => {
    const problems = [];
    if (expected === 'renders' && !r.ok) problems.push(`${name}: ${r.message}`);
    if (expected === 'fails' && r.ok) problems.push(`${name}: rendered`);
    if (!r.ok && r.code !== 'GenericFailure') problems.push(`${name}: ${r.code} ${r.message}`);
    if (!sanitized && r.grownKiB > BOUND) problems.push(`${name}: peak grew ${r.grownKiB} KiB`);
    if (!sanitized && r.cpuMs > CEILING_MS) problems.push(`${name}: took ${Math.round(r.cpuMs)} ms of processor time`);
    return problems;
  };
  await runInChildProcesses(t, cases, judge, { parallel: 2 });
});
