// Benchmark, not a test: time of the CLI on pathological block and inline
// inputs at growing sizes. Each case has a generator and a check of the
// output's shape; a run that is much slower than linear shows in the time
// per size. Usage: node bench/pathological.js [blocks|inlines|yaml|output] [path/to/vorn]
'use strict';

const path = require('node:path');
const { spawnSync } = require('node:child_process');

const CLI = (require.main === module && process.argv[3]) || path.join(__dirname, '..', 'build', 'vorn');
const NO_EXT = 0;
const COMPONENTS = 0x20000;
const FOOTNOTES = 0x800000;

const count = (s, re) => (s.match(re) || []).length;

const BLOCK_CASES = [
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
    name: 'footnotes each referencing the next',
    sizes: [1000, 10000, 100000],
    flags: FOOTNOTES,
    generate: (n) => 'x[^0]\n\n' + Array.from({ length: n }, (_, i) => `[^${i}]: n[^${i + 1}]\n`).join(''),
    check: (html, n) => count(html, /<li id=/g) === n,
  },
  {
    name: 'definitions nested on one line, the innermost referenced',
    sizes: [10000, 100000, 1000000],
    flags: FOOTNOTES,
    generate: (n) => Array.from({ length: n }, (_, i) => `[^${i}]: `).join('') + `x\n\ny[^${n - 1}]\n`,
    check: (html) => count(html, /<li id=/g) === 1,
  },
  {
    name: 'components holding a deep list, then lazy lines',
    sizes: [10000, 100000],
    flags: COMPONENTS,
    generate: (n) => '::c\n'.repeat(n) + '- '.repeat(n) + 'x\n' + 'lazy\n'.repeat(n),
    check: (html, n) => count(html, /<li>/g) === n,
  },
];

// Inline cases are sized in bytes, from 10 kB to 1 MB.
const BYTES = [10000, 100000, 1000000];
const fill = (unit, bytes) => unit.repeat(Math.max(1, Math.floor(bytes / unit.length)));

// Runs of backticks of growing length, each length once, about `bytes` long.
function growingBackticks(bytes) {
  const parts = [];
  let size = 0;
  for (let i = 1; size < bytes; i++) {
    parts.push('e' + '`'.repeat(i));
    size += i + 1;
  }
  return parts.join('');
}

const INLINE_CASES = [
  {
    name: '"[" run then "]" run',
    sizes: BYTES,
    flags: NO_EXT,
    generate: (n) => '['.repeat(n / 2) + ']'.repeat(n / 2),
    check: (html, n) => count(html, /\[/g) === n / 2 && count(html, /\]/g) === n / 2,
  },
  {
    name: '"*a " runs',
    sizes: BYTES,
    flags: NO_EXT,
    generate: (n) => fill('*a ', n),
    check: (html) => !html.includes('<em>'),
  },
  {
    name: '"_a " runs',
    sizes: BYTES,
    flags: NO_EXT,
    generate: (n) => fill('_a ', n),
    check: (html) => !html.includes('<em>'),
  },
  {
    name: '"<!--" without "-->"',
    sizes: BYTES,
    flags: NO_EXT,
    // Inside a paragraph: at a line start "<!--" would open an HTML block.
    generate: (n) => 'x ' + fill('<!--', n),
    check: (html, n) => count(html, /&lt;!--/g) === Math.floor(n / 4),
  },
  {
    name: 'backtick runs of growing length',
    sizes: BYTES,
    flags: NO_EXT,
    generate: growingBackticks,
    check: (html) => !html.includes('<code>'),
  },
  {
    name: '"a*" runs (each "*" opens and closes)',
    sizes: BYTES,
    flags: NO_EXT,
    generate: (n) => fill('a*', n),
    check: (html, n) => count(html, /<em>/g) === Math.floor(n / 4),
  },
  {
    name: 'references to one footnote inside a link',
    sizes: BYTES,
    flags: FOOTNOTES,
    generate: (n) => '[a ' + fill('[^n] *b* ', n) + '](/u)\n\n[^n]: note\n',
    check: (html) => count(html, /class="footnote-backref"/g) === count(html, /data-footnote-ref>/g),
  },
  {
    name: 'reference links to one long definition',
    sizes: BYTES,
    flags: NO_EXT,
    // A tenth of the input is the definition, the rest links to it.
    generate: (n) => `[x]: /${'u'.repeat(n / 10)}\n\n` + fill('[x] ', n - n / 10),
    // The budget caps reference-link output at 16 bytes per input byte.
    check: (html, n) => html.length <= 16 * n + 16 * 1024 && html.includes('<a href='),
  },
  {
    name: '"[a](" without ")"',
    sizes: BYTES,
    flags: NO_EXT,
    generate: (n) => fill('[a](', n),
    check: (html) => !html.includes('<a '),
  },
  {
    name: 'nested "![["',
    sizes: [10000, 30000, 100000],
    flags: NO_EXT,
    generate: (n) => fill('![[', n),
    check: (html) => !html.includes('<img'),
  },
];

// YAML in front matter and component props reaches libyaml in the default
// mode; nesting past the limit is refused before libyaml reads it, and
// aliases expand within a budget. Sizes are nesting depths or item counts.
const FULL_DOCUMENT = 0x8;
const deepFlow = (n) => '['.repeat(n) + ']'.repeat(n);
const deepMaps = (n) => '{a: '.repeat(n) + 'x' + '}'.repeat(n);
const billionLaughs = (n) => 'l0: &l0 [x, x, x, x, x, x, x, x, x, x]\n' + Array.from({ length: n }, (_, i) =>
  `l${i + 1}: &l${i + 1} [${Array(10).fill(`*l${i}`).join(', ')}]`).join('\n');
const bigAnchor = (n) => `a: &a [${'x, '.repeat(n)}x]\nb: [${'*a, '.repeat(9)}*a]`;
const props = (yaml) => `::card\n---\n${yaml}\n---\nx\n::\n`;
const parseJson = (out) => { try { return JSON.parse(out); } catch { return null; } };

const YAML_CASES = [
  {
    name: 'props: "[" nested n deep',
    sizes: [10000, 100000],
    flags: COMPONENTS,
    generate: (n) => props('a: ' + deepFlow(n)),
    check: (html) => html === '<card>\n<p>x</p>\n</card>\n',
  },
  {
    name: 'props: "{a: " nested n deep',
    sizes: [10000, 100000],
    flags: COMPONENTS,
    generate: (n) => props('a: ' + deepMaps(n)),
    check: (html) => html === '<card>\n<p>x</p>\n</card>\n',
  },
  {
    name: 'head: "[" nested n deep (full document)',
    sizes: [10000, 100000],
    flags: 0x10000,
    renderFlags: FULL_DOCUMENT,
    generate: (n) => `---\ntitle: ${deepFlow(n)}\n---\nx\n`,
    check: (html) => html.includes('<title></title>') && html.includes('<p>x</p>'),
  },
  {
    name: 'ast: "[" nested n deep',
    sizes: [10000, 100000],
    flags: 0x30000,
    to: 'ast',
    generate: (n) => `---\na: ${deepFlow(n)}\n---\n` + props('b: ' + deepFlow(n)),
    check: (out) => { const j = parseJson(out); return j && JSON.stringify(j.frontmatter) === '{}'; },
  },
  {
    name: 'ast: alias doubling n levels ("billion laughs")',
    sizes: [8, 30],
    flags: 0x10000,
    to: 'ast',
    generate: (n) => `---\n${billionLaughs(n)}\n---\n`,
    check: (out) => { const j = parseJson(out); return j && JSON.stringify(j.frontmatter) === '{}'; },
  },
  {
    name: 'meta: 10 aliases of an anchor of n items',
    sizes: [1000, 10000],
    flags: 0x10000,
    to: 'meta',
    generate: (n) => `---\n${bigAnchor(n)}\n---\n`,
    check: (out, n) => { const j = parseJson(out); return j && j.b.length === 10 && j.b[9].length === n + 1; },
  },
];

// Every renderer's output stays within a constant times its input plus a
// constant, also where one input line stands for many containers: deep
// nesting continued by lazy lines, whose prefixes past a fixed depth are
// drawn as one compact marker (terminal, text) or not repeated (Markdown).
// The AST renderer refuses nesting past its depth limit and is left out.
const OUTPUT_FACTOR = 300;
const OUTPUT_SLACK = 65536;
const OUTPUT_FORMATS = [
  ['html'], ['ansi'], ['ansi', '--plain'], ['ansi', '--meta'], ['ansi', '--width', '80'],
  ['text'], ['text', '--width', '40'], ['markdown'], ['markdown', '--preserve'], ['meta'],
];
const LAZY_FAMILIES = [
  { name: '">" n/2 deep, lazy lines', generate: (n) => '>'.repeat(n / 2) + ' a\n' + 'lazy\n'.repeat(n / 10) },
  { name: '"- " n/4 deep, lazy lines', generate: (n) => '- '.repeat(n / 4) + 'a\n' + 'lazy\n'.repeat(n / 10) },
  { name: '"> - " n/8 deep, lazy lines', generate: (n) => '> - '.repeat(n / 8) + 'a\n' + 'lazy\n'.repeat(n / 10) },
  { name: 'table rows n/4 quotes deep', generate: (n) => '> '.repeat(n / 4) + '| a | b |\n|---|---|\n' + '| c | d |\n'.repeat(n / 20) },
];
const OUTPUT_CASES = LAZY_FAMILIES.flatMap((f) => OUTPUT_FORMATS.map((args) => ({
  name: `${f.name} [${args.join(' ')}]`,
  sizes: [10000, 100000, 1000000],
  flags: 0x8f7f0c,
  to: args[0],
  args: args.slice(1),
  generate: f.generate,
  check: (out, n) => Buffer.byteLength(out) <= OUTPUT_FACTOR * n + OUTPUT_SLACK,
})));

function run(input, flags, renderFlags = 0, to = null, extra = []) {
  const t0 = process.hrtime.bigint();
  const args = ['--parse-flags', String(flags), ...extra];
  if (renderFlags) args.push('--flags', String(renderFlags));
  if (to) args.push('--to', to);
  const r = spawnSync(CLI, args, {
    input, encoding: 'utf8', maxBuffer: 1 << 30,
  });
  const ms = Number(process.hrtime.bigint() - t0) / 1e6;
  if (r.error) throw r.error;
  return { ms, html: r.stdout, status: r.status };
}

// Whether the CLI knows the output format `to`.
function cliHas(to) {
  return spawnSync(CLI, ['--to', to], { input: '' }).status === 0;
}

function main() {
  console.log(`${'case'.padEnd(48)} ${'size'.padStart(8)} ${'bytes'.padStart(10)} ${'ms'.padStart(9)}  ok`);
  const which = process.argv[2] || 'all';
  const only = (name) => which === 'all' || which === name;
  const cases = [
    ...(only('blocks') ? BLOCK_CASES : []),
    ...(only('inlines') ? INLINE_CASES : []),
    ...(only('yaml') ? YAML_CASES : []),
    ...(only('output') ? OUTPUT_CASES : []),
  ];
  for (const c of cases) {
    if (c.to && !cliHas(c.to)) {
      console.log(`${c.name.padEnd(48)} (skipped: the CLI has no --to ${c.to})`);
      continue;
    }
    for (const n of c.sizes) {
      const input = c.generate(n);
      const { ms, html, status } = run(input, c.flags, c.renderFlags, c.to, c.args);
      const ok = status === 0 && c.check(html, n);
      console.log(`${c.name.padEnd(48)} ${String(n).padStart(8)} ${String(input.length).padStart(10)} ` +
        `${ms.toFixed(1).padStart(9)}  ${ok ? 'yes' : 'NO'}`);
    }
  }
}

if (require.main === module) main();

module.exports = { BLOCK_CASES, INLINE_CASES, YAML_CASES, OUTPUT_CASES, run, cliHas };
