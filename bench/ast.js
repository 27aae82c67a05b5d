#!/usr/bin/env node
// Benchmark: JSON.parse(renderToAST) against the trees of markdown-it, marked and
// commonmark.js, and renderToMeta against renderToHtml, on the corpora (MB/s, ratios).
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const corpus = require('./corpus');

const vorn = require(path.join(__dirname, '..', 'index.js'));

function mbps(bytes, ms) {
  return bytes / (1024 * 1024) / (ms / 1000);
}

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

function treePeers() {
  const MarkdownIt = require('markdown-it');
  const md = new MarkdownIt({ html: true, linkify: false });
  const { marked } = require('marked');
  const commonmark = require('commonmark');
  const parser = new commonmark.Parser();
  return [
    ['markdown-it md.parse', (s) => md.parse(s, {})],
    ['marked.lexer', (s) => marked.lexer(s)],
    ['commonmark Parser.parse', (s) => parser.parse(s)],
  ];
}

function row(name, bytes, ms, extra = '') {
  console.log(`  ${name.padEnd(34)} ${ms.toFixed(1).padStart(9)} ms ${mbps(bytes, ms).toFixed(1).padStart(8)} MB/s ${extra}`);
}

function main() {
  const files = ['commonmark.md', 'mixed.md'].map((f) => path.join(corpus.dir, f));
  if (!files.every((f) => fs.existsSync(f))) corpus.main();
  const runs = Number(process.env.BENCH_RUNS || 5);
  for (const file of files) {
    const src = fs.readFileSync(file, 'utf8');
    const bytes = Buffer.byteLength(src);
    console.log(`\n${path.basename(file)} (${(bytes / 1048576).toFixed(1)} MB): a tree in JavaScript`);
    const astOnly = time(() => vorn.renderToAST(src), runs);
    const json = vorn.renderToAST(src);
    const parseOnly = time(() => JSON.parse(json), runs);
    const ours = time(() => JSON.parse(vorn.renderToAST(src)), runs);
    row('vorn JSON.parse(renderToAST)', bytes, ours,
      `(renderToAST ${astOnly.toFixed(1)} ms + JSON.parse ${parseOnly.toFixed(1)} ms; ${(json.length / 1048576).toFixed(1)} MB JSON)`);
    let fastest = Infinity;
    let fastestName = '';
    for (const [name, fn] of treePeers()) {
      const ms = time(() => fn(src), Math.min(runs, 3));
      row(name, bytes, ms, `vorn is ${(ms / ours).toFixed(2)}x`);
      if (ms < fastest) [fastest, fastestName] = [ms, name];
    }
    console.log(`  ratio to the fastest tree peer (${fastestName}): ${(fastest / ours).toFixed(2)}x (target 3x)`);
    const html = time(() => vorn.renderToHtml(src), runs);
    const meta = time(() => vorn.renderToMeta(src), runs);
    row('vorn renderToHtml', bytes, html);
    row('vorn renderToMeta', bytes, meta, `${(html / meta).toFixed(2)}x renderToHtml (target >= 1x)`);
    const withPos = time(() => vorn.renderToAST(src, { sourcePositions: true }), runs);
    row('vorn renderToAST sourcePositions', bytes, withPos,
      `${(withPos / astOnly).toFixed(2)}x renderToAST without (target <= 1.15x)`);
  }
}

if (require.main === module) main();
