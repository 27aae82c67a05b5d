#!/usr/bin/env node
// Stream benchmark: streams the corpus documents (100 KB and 1 MB of each)
// in 20-byte chunks through createStream, next to the baseline a stream
// view would otherwise use: re-rendering the whole text with heal after
// every chunk. Prints times, the 1 MB / 100 KB ratio, the speed-up over the
// baseline, and how often reset fired.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const vorn = require('..');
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

function stream(parts) {
  const s = vorn.createStream('html');
  let resets = 0;
  let size = 0;
  const t0 = process.hrtime.bigint();
  for (const p of parts) {
    const r = s.push(p);
    if (r.reset) {
      resets++;
      size = 0;
    }
    size += r.append.length;
  }
  const r = s.end();
  if (r.reset) resets++;
  size += r.append.length;
  return { ms: Number(process.hrtime.bigint() - t0) / 1e6, resets, size };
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

function main() {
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
