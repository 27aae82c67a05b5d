#!/usr/bin/env node
// Speed of the terminal, plain-text and Markdown renderers next to
// renderToHtml on the same corpora, in one process, with ratios to HTML
// (above 1.00 is faster than HTML).
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const corpus = require('./corpus');

const vorn = require(path.join(__dirname, '..', 'index.js'));

// Best of `runs` timings of fn() in milliseconds, after one warm-up.
function time(fn, runs) {
  fn();
  let best = Infinity;
  for (let i = 0; i < runs; i++) {
    const t = process.hrtime.bigint();
    fn();
    best = Math.min(best, Number(process.hrtime.bigint() - t) / 1e6);
  }
  return best;
}

function main() {
  const files = ['commonmark.md', 'mixed.md'].map((f) => path.join(corpus.dir, f));
  if (!files.every((f) => fs.existsSync(f))) corpus.main();
  const runs = Number(process.env.BENCH_RUNS || 5);
  const renderers = [
    ['renderToHtml', vorn.renderToHtml],
    ['renderToAnsi', vorn.renderToAnsi],
    ['renderToText', vorn.renderToText],
    ['renderToMarkdown', vorn.renderToMarkdown],
  ];
  console.log('\nRenderers on the same corpus (best of %d runs; ratio = HTML time / renderer time)', runs);
  for (const file of files) {
    const text = fs.readFileSync(file, 'utf8');
    const mb = Buffer.byteLength(text) / (1024 * 1024);
    console.log(`\n${path.basename(file)} (${mb.toFixed(1)} MB)`);
    let html = 0;
    for (const [name, fn] of renderers) {
      const ms = time(() => fn(text), runs);
      if (!html) html = ms;
      console.log(`  ${name.padEnd(18)} ${ms.toFixed(1).padStart(8)} ms ${(mb / (ms / 1000)).toFixed(0).padStart(6)} MB/s  ${(html / ms).toFixed(2)}x`);
    }
  }
}

main();
