// Benchmark, not a test: time of the CLI on pathological block structures
// at growing sizes. Each case has a generator and a check of the output's
// shape; a run that is much slower than linear shows in the ms/unit column.
// Usage: node bench/pathological_blocks.js [path/to/vorn]
'use strict';

const path = require('node:path');
const { spawnSync } = require('node:child_process');

const CLI = process.argv[2] || path.join(__dirname, '..', 'build', 'vorn');
const NO_EXT = 0;
const COMPONENTS = 0x20000;

const count = (s, re) => (s.match(re) || []).length;

const CASES = [
  {
    name: 'nested ">" on one line',
    sizes: [10000, 100000, 1000000],
    flags: NO_EXT,
    generate: (n) => '> '.repeat(n) + 'x\n',
    check: (html, n) => count(html, /<blockquote>/g) === n,
  },
  {
    name: 'nested list items (indented lines)',
    sizes: [1000, 3000, 10000],
    flags: NO_EXT,
    generate: (n) => Array.from({ length: n }, (_, i) => ' '.repeat(2 * i) + '- x\n').join(''),
    check: (html, n) => count(html, /<li>/g) === n && count(html, /<ul>/g) === n,
  },
  {
    name: '"- " runs ending in text (1 MB at 500k)',
    sizes: [10000, 100000, 500000, 1000000],
    flags: NO_EXT,
    generate: (n) => '- '.repeat(n) + 'x\n',
    check: (html, n) => count(html, /<li>/g) === n,
  },
  {
    name: 'line of "-" and spaces (1 MB at 500k)',
    sizes: [10000, 100000, 500000, 1000000],
    flags: NO_EXT,
    generate: (n) => '- '.repeat(n) + '\n',
    check: (html) => count(html, /<hr/g) === 1,
  },
  {
    name: 'link reference definitions',
    sizes: [10000, 100000, 1000000],
    flags: NO_EXT,
    generate: (n) => Array.from({ length: n }, (_, i) => `[l${i}]: /u${i}\n`).join('') + '\npara\n',
    check: (html) => html.trim() === '<p>para</p>' || /<p>para<\/p>/.test(html),
  },
  {
    name: '"::" component openers',
    sizes: [10000, 100000, 1000000],
    flags: COMPONENTS,
    generate: (n) => '::c\n'.repeat(n) + 'x\n',
    check: (html) => /x/.test(html),
  },
  {
    name: 'components holding a deep list, then lazy lines',
    sizes: [10000, 100000],
    flags: COMPONENTS,
    generate: (n) => '::c\n'.repeat(n) + '- '.repeat(n) + 'x\n' + 'lazy\n'.repeat(n),
    check: (html, n) => count(html, /<li>/g) === n,
  },
];

function run(input, flags) {
  const t0 = process.hrtime.bigint();
  const r = spawnSync(CLI, ['--parse-flags', String(flags)], {
    input, encoding: 'utf8', maxBuffer: 1 << 30,
  });
  const ms = Number(process.hrtime.bigint() - t0) / 1e6;
  if (r.error) throw r.error;
  return { ms, html: r.stdout, status: r.status };
}

console.log(`${'case'.padEnd(48)} ${'size'.padStart(8)} ${'bytes'.padStart(10)} ${'ms'.padStart(9)}  ok`);
for (const c of CASES) {
  for (const n of c.sizes) {
    const input = c.generate(n);
    const { ms, html, status } = run(input, c.flags);
    const ok = status === 0 && c.check(html, n);
    console.log(`${c.name.padEnd(48)} ${String(n).padStart(8)} ${String(input.length).padStart(10)} ` +
      `${ms.toFixed(1).padStart(9)}  ${ok ? 'yes' : 'NO'}`);
  }
}
