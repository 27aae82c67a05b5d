#!/usr/bin/env node
// Stream benchmark: streams the corpus documents (100 KB and 1 MB of each)
// in 20-byte chunks through createStream, next to the baseline a stream
// view would otherwise use: re-rendering the whole text with heal after
// every chunk. Prints times, the 1 MB / 100 KB ratio, the speed-up over the
// baseline, and how often reset fired.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
// VORN_MODULE: another build to measure (a checkout's root), for before/after.
const vorn = require(process.env.VORN_MODULE || '..');
const corpus = require('./corpus');

const CHUNK = 20;

// A prefix of about `bytes` bytes cut at a line end, so each size is whole
// text (the cut itself is not what is measured).
function prefix(text, bytes) {
  const end = text.indexOf('\n', bytes);
  return end < 0 ? text : text.slice(0, end + 1);
}

function chunks(text) {
  const out = [];
  for (let i = 0; i < text.length; i += CHUNK) out.push(text.slice(i, i + CHUNK));
  return out;
}

function stream(parts, format = 'html') {
  const s = vorn.createStream(format);
  let resets = 0;
  let size = 0;
  let sent = 0;  // bytes of append handed out, counting what resets discarded
  let tails = 0;  // characters of tail handed out: the copy every push makes
  const t0 = process.hrtime.bigint();
  for (const p of parts) {
    const r = s.push(p);
    tails += r.tail.length;
    // A reset keeps `keep` characters (a build without it resets whole).
    if (r.reset) {
      resets++;
      size = r.keep || 0;
    }
    size += r.append.length;
    sent += r.append.length;
  }
  const r = s.end();
  if (r.reset) {
    resets++;
    size = r.keep || 0;
  }
  size += r.append.length;
  sent += r.append.length;
  return { ms: Number(process.hrtime.bigint() - t0) / 1e6, resets, size, sent, tails };
}

function rerender(parts, limit) {
  let text = '';
  const t0 = process.hrtime.bigint();
  let n = 0;
  for (const p of parts) {
    text += p;
    vorn.renderToHtml(text, vorn.flags.RENDER_HEAL);
    if (++n === limit) break;
  }
  return { ms: Number(process.hrtime.bigint() - t0) / 1e6, pushes: n };
}

function best(fn, runs) {
  let b = null;
  for (let i = 0; i < runs; i++) {
    const r = fn();
    if (!b || r.ms < b.ms) b = r;
  }
  return b;
}

// Documents of one shape, as a generator writes them: `make(bytes)` gives
// about that many bytes.
const SHAPES = [
  ['one long list "- a\\n"xN', (b) => '- a\n'.repeat(b / 4)],
  ['one long quote "> a\\n"xN', (b) => '> a\n'.repeat(b / 4)],
  ['one paragraph "a "xN', (b) => 'a '.repeat(b / 2) + '\n'],
  ['nested list', (b) => '- a\n' + '  - b\n    - c\n'.repeat(b / 12)],
  ['one table', (b) => '| a | b |\n|---|---|\n' + '| c | d |\n'.repeat(b / 10)],
  ['fenced code', (b) => '```\n' + 'code\n'.repeat(b / 5) + '```\n'],
  ['component "::a\\n"xN', (b) => '::note\n' + '::a\n'.repeat(b / 4) + '::\n'],
  ['definitions first, then uses, every block final', (b) => {
    const n = b / 32;
    let t = '';
    for (let i = 0; i < n; i++) t += `[d${i}]: /u${i}\n\n`;
    for (let i = 0; i < n; i++) t += `see [d${i}]\n\n`;
    return t;
  }],
  ['"[x]: /"+"u"x1000, then "[x] "xN', (b) => '[x]: /' + 'u'.repeat(1000) + '\n\n' + '[x] '.repeat(b / 4) + '\n'],
  ['uses first, definitions later (pages)', (b) => {
    let t = '';
    for (let p = 0; t.length < b; p++) {
      t += `# Page ${p}\n\nSee [r${p}] and [s${p}].\n\n` + 'Some filler text of the page.\n\n'.repeat(60);
      t += `[r${p}]: /r${p}\n[s${p}]: /s${p}\n\n`;
    }
    return t;
  }],
];

// A chat reply: paragraphs, short lists, code and headings.
function chatReply(bytes) {
  const parts = [
    'Sure! Here is how to do it, step by step.\n\n',
    '## Setup\n\nFirst install the **package** and check the `version`:\n\n```sh\nnpm install vorn\nnpx vorn --version\n```\n\n',
    '1. Open the file.\n2. Add the *import* line.\n3. Save it.\n\n',
    'Then call the function with your text. A [link](https://example.com) works too.\n\n',
    '- one point\n- another point with `code`\n- a third\n\n',
    '> Note: this is a quote that explains a detail.\n\n',
  ];
  let t = '';
  for (let i = 0; t.length < bytes; i++) t += parts[i % parts.length];
  return t;
}

function tokens(text, n) {
  const out = [];
  for (let i = 0; i < text.length; i += n) out.push(text.slice(i, i + n));
  return out;
}

// 1 MB runs are skipped when the 100 KB run took longer than this: a
// quadratic shape would take about 100 times as long.
const SKIP_MS = Number(process.env.STREAM_BENCH_SKIP_MS || 3000);

function shapes() {
  console.log(`shapes, ${CHUNK}-byte chunks, html (best of 3 under 1 s; appended: bytes handed out / final output)`);
  // STREAM_BENCH_SHAPES: a regular expression choosing shapes by name.
  const only = new RegExp(process.env.STREAM_BENCH_SHAPES || '');
  for (const [name, make] of SHAPES.filter(([n]) => only.test(n))) {
    const cells = [];
    let last = 0;
    let r100 = null;
    for (const size of [10 * 1024, 100 * 1024, 1024 * 1024]) {
      if (size === 1024 * 1024 && last > SKIP_MS) {
        cells.push(`1 MB: skipped (100 KB took ${(last / 1000).toFixed(1)} s)`);
        continue;
      }
      const parts = tokens(make(size), CHUNK);
      const r = best(() => stream(parts), last < 1000 ? 3 : 1);
      last = r.ms;
      if (size === 100 * 1024) r100 = r;
      const label = size === 1024 * 1024 ? '1 MB' : `${size / 1024} KB`;
      let cell = `${label}: ${r.ms.toFixed(1)} ms`;
      // A long open block is handed back whole as the tail on every push:
      // past a few hundred MB that copy, not the rendering, is the time.
      if (r.tails > 100e6) cell += ` (tails ${(r.tails / 1e6).toFixed(0)} MB)`;
      if (r.resets) cell += ` (${r.resets} resets, appended ${(r.sent / r.size).toFixed(2)}x)`;
      if (size === 1024 * 1024 && r100) cell += `, ${(r.ms / r100.ms).toFixed(1)}x the 100 KB`;
      cells.push(cell);
    }
    console.log(`  ${name}\n    ${cells.join('; ')}`);
  }
  const list = tokens('- a\n'.repeat(25 * 1024), 4);
  console.log(`  100 KB tight list in 4-byte tokens: ${best(() => stream(list), 1).ms.toFixed(1)} ms`);
  const chat = tokens(chatReply(30 * 1024), 4);
  for (const format of ['html', 'ansi'])
    console.log(`  30 KB chat reply in 4-byte tokens (${format}): ${best(() => stream(chat, format), 5).ms.toFixed(1)} ms`);
}

function main() {
  if (process.argv.includes('--shapes')) return shapes();
  const files = ['commonmark.md', 'mixed.md'].map((f) => path.join(corpus.dir, f));
  if (!files.every((f) => fs.existsSync(f))) corpus.main();
  console.log(`stream, ${CHUNK}-byte chunks (best of 3; re-render: whole text with RENDER_HEAL after every chunk)`);
  for (const file of files) {
    const text = fs.readFileSync(file, 'utf8');
    const small = prefix(text, 100 * 1024);
    const large = prefix(text, 1024 * 1024);
    const s100 = best(() => stream(chunks(small)), 3);
    const s1m = best(() => stream(chunks(large)), 3);
    const base = best(() => rerender(chunks(small)), 1);
    const name = path.basename(file);
    console.log(`  ${name}`);
    console.log(`    stream 100 KB: ${s100.ms.toFixed(1)} ms (${Math.ceil(small.length / CHUNK)} pushes, ${s100.resets} resets)`);
    console.log(`    stream   1 MB: ${s1m.ms.toFixed(1)} ms (${Math.ceil(large.length / CHUNK)} pushes, ${s1m.resets} resets)`);
    console.log(`    1 MB / 100 KB: ${(s1m.ms / s100.ms).toFixed(1)}x (linear: about ${(large.length / small.length).toFixed(1)}x; limit 12x)`);
    console.log(`    re-render 100 KB: ${base.ms.toFixed(1)} ms; stream is ${(base.ms / s100.ms).toFixed(1)}x faster (goal 20x)`);
  }
}

main();
