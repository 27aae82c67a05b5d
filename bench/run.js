#!/usr/bin/env node
// Speed benchmark: renders the corpus to HTML with renderToHtml and, in the
// same process, with markdown-it, marked and commonmark; then times the
// native program as a whole process against pulldown-cmark and cmark (when
// installed) and against reading and writing the input once.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const corpus = require('./corpus');

const root = path.resolve(__dirname, '..');
const vorn = require(path.join(root, 'index.js'));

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

function peers() {
  const list = [];
  const MarkdownIt = require('markdown-it');
  const md = new MarkdownIt({ html: true, linkify: false });
  list.push(['markdown-it', (s) => md.render(s)]);
  const { marked } = require('marked');
  list.push(['marked', (s) => marked.parse(s)]);
  const commonmark = require('commonmark');
  const reader = new commonmark.Parser();
  const writer = new commonmark.HtmlRenderer();
  list.push(['commonmark', (s) => writer.render(reader.parse(s))]);
  return list;
}

function which(cmd) {
  const r = spawnSync('sh', ['-c', `command -v ${cmd}`], { encoding: 'utf8' });
  return r.status === 0 ? r.stdout.trim() : null;
}

// Wall time of a whole process reading `file` on stdin, best of `runs`.
function processTime(argv, file, runs) {
  let best = Infinity;
  for (let i = 0; i < runs + 1; i++) {
    const fd = fs.openSync(file, 'r');
    const t = process.hrtime.bigint();
    const r = spawnSync(argv[0], argv.slice(1), { stdio: [fd, 'ignore', 'inherit'] });
    const ms = Number(process.hrtime.bigint() - t) / 1e6;
    fs.closeSync(fd);
    if (r.status !== 0) throw new Error(`${argv.join(' ')} failed`);
    if (i > 0) best = Math.min(best, ms);
  }
  return best;
}

// Peak resident memory of one run of the process in MB, through GNU time
// when the machine has it, else null.
function peakMemory(argv, file) {
  if (!fs.existsSync('/usr/bin/time')) return null;
  const fd = fs.openSync(file, 'r');
  const r = spawnSync('/usr/bin/time', ['-f', '%M', ...argv], { stdio: [fd, 'ignore', 'pipe'], encoding: 'utf8' });
  fs.closeSync(fd);
  const kb = Number(r.stderr.trim().split('\n').pop());
  return Number.isFinite(kb) ? kb / 1024 : null;
}

function main() {
  const files = ['commonmark.md', 'mixed.md'].map((f) => path.join(corpus.dir, f));
  if (!files.every((f) => fs.existsSync(f))) corpus.main();
  const runs = Number(process.env.BENCH_RUNS || 5);
  const rss0 = process.memoryUsage().rss;
  for (const file of files) {
    const text = fs.readFileSync(file, 'utf8');
    const bytes = Buffer.byteLength(text);
    console.log(`\n${path.basename(file)}: ${(bytes / 1048576).toFixed(1)} MB`);
    const ours = mbps(bytes, time(() => vorn.renderToHtml(text), runs));
    console.log(`  ${'vorn renderToHtml'.padEnd(20)} ${ours.toFixed(1).padStart(8)} MB/s`);
    for (const [name, fn] of peers()) {
      const speed = mbps(bytes, time(() => fn(text), Math.max(1, Math.min(runs, 3))));
      console.log(`  ${name.padEnd(20)} ${speed.toFixed(1).padStart(8)} MB/s   vorn is ${(ours / speed).toFixed(1)}x`);
    }
    const native = [['vorn (native)', [path.join(root, 'build', 'vorn')]], ['cat (read+write)', ['cat']]];
    for (const [name, cmd] of [['pulldown-cmark', 'pulldown-cmark'], ['cmark', 'cmark']]) {
      const p = which(cmd);
      if (p) native.push([name, [p]]);
      else console.log(`  (${name} not installed: apt-get install ${cmd})`);
    }
    const results = native.map(([name, argv]) => [name, mbps(bytes, processTime(argv, file, runs)), peakMemory(argv, file)]);
    const own = results[0][1];
    for (const [name, speed, mem] of results) {
      const ratio = name.startsWith('vorn') ? '' : `   vorn is ${(own / speed).toFixed(2)}x`;
      const rss = mem === null ? '' : `, peak ${mem.toFixed(0)} MB`;
      console.log(`  ${name.padEnd(20)} ${speed.toFixed(1).padStart(8)} MB/s (process${rss})${ratio}`);
    }
  }
  console.log(`\nNode process RSS growth: ${((process.memoryUsage().rss - rss0) / 1048576).toFixed(0)} MB`);
}

main();
