#!/usr/bin/env node
// Speed of the terminal, plain-text and Markdown renderers (the latter also
// with preserve) next to renderToHtml on the same corpora, in one process,
// with ratios to HTML (above 1.00 is faster than HTML).
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const corpus = require('./corpus');

const vorn = require(path.join(__dirname, '..', 'index.js'));

// Best timing in milliseconds of each function over `runs` rounds, after one
// warm-up; the functions take turns within a round, so that the machine's
// load changes hit them alike.
function bestTimes(fns, runs) {
  for (const fn of fns) fn();
  const best = fns.map(() => Infinity);
  for (let r = 0; r < runs; r++) {
    fns.forEach((fn, i) => {
      const t = process.hrtime.bigint();
      fn();
      best[i] = Math.min(best[i], Number(process.hrtime.bigint() - t) / 1e6);
    });
  }
  return best;
}

function main() {
  const files = ['commonmark.md', 'docs.md', 'mixed.md'].map((f) => path.join(corpus.dir, f));
  if (!files.every((f) => fs.existsSync(f))) corpus.main();
  const runs = Number(process.env.BENCH_RUNS || 5);
  const renderers = [
    ['renderToHtml', vorn.renderToHtml],
    ['renderToAnsi', vorn.renderToAnsi],
    // The reader layout: wrapping, aligned tables, headings by level.
    ['ansi width 80', (t) => vorn.renderToAnsi(t, { width: 80 })],
    ['renderToText', vorn.renderToText],
    ['text width 80', (t) => vorn.renderToText(t, { width: 80 })],
    ['renderToMarkdown', vorn.renderToMarkdown],
    ['  preserve', (text) => vorn.renderToMarkdown(text, { preserve: true })],
  ];
  console.log('\nRenderers on the same corpus (best of %d runs; ratio = HTML time / renderer time)', runs);
  for (const file of files) {
    const text = fs.readFileSync(file, 'utf8');
    const mb = Buffer.byteLength(text) / (1024 * 1024);
    console.log(`\n${path.basename(file)} (${mb.toFixed(1)} MB)`);
    const times = bestTimes(renderers.map(([, fn]) => () => fn(text)), runs);
    renderers.forEach(([name], i) => {
      const ms = times[i];
      console.log(`  ${name.padEnd(18)} ${ms.toFixed(1).padStart(8)} ms ${(mb / (ms / 1000)).toFixed(0).padStart(6)} MB/s  ${(times[0] / ms).toFixed(2)}x`);
    });
    // The preserving formatter against the normalised rendering it extends.
    const plain = times[renderers.length - 2];
    console.log(`  preserve speed / renderToMarkdown speed: ${(plain / times[renderers.length - 1]).toFixed(2)}`);
    // The wide result's transcoding alone, where the native bench is built.
    const utf16 = path.join(__dirname, '..', 'build', 'utf16_bench');
    if (fs.existsSync(utf16)) process.stdout.write(require('node:child_process').execFileSync(utf16, [String(runs)], { input: vorn.renderToAnsi(text, { width: 80 }) }));
  }
}

main();
