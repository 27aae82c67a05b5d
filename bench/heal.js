#!/usr/bin/env node
// Heal benchmark: heals texts of 1, 2, 4 and 8 MB dense in the bytes heal
// reacts to and prints MB/s per size. Uses the Node module when it loads,
// else the native build/heal_bench (bench/heal_bench.cpp, same texts). With
// the module it also heals the corpus's CommonMark spec text and its
// documentation and generated documents, if present (node bench/corpus.js).
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const root = path.resolve(__dirname, '..');

// Same generator as bench/heal_bench.cpp: an LCG over a delimiter-heavy
// alphabet; a backtick never follows a backtick, so no fence hides the rest.
function denseText(size) {
  const alphabet = '*_$`~\\[(<*_$~[(<]) abcdefgh ij  \n';
  const out = Buffer.alloc(size);
  let x = 12345;
  let n = 0;
  let last = -1;
  while (n < size) {
    x = (Math.imul(x, 1664525) + 1013904223) >>> 0;
    const c = alphabet.charCodeAt((x >>> 16) % alphabet.length);
    if (c === 0x60 && last === 0x60) continue;
    out[n++] = c;
    last = c;
  }
  return out.toString('latin1');
}

function loadHeal() {
  try {
    return require(path.join(root, 'build', 'vorn.node')).heal;
  } catch (err) {
    return { error: err.message.split('\n')[0] };
  }
}

const heal = loadHeal();
if (typeof heal !== 'function') {
  const native = path.join(root, 'build', 'heal_bench');
  console.error(`vorn: the Node module does not load (${heal.error}); using ${native}`);
  if (!fs.existsSync(native)) {
    console.error('vorn: build/heal_bench is not built either (bench/heal_bench.cpp)');
    process.exit(1);
  }
  const r = spawnSync(native, [], { stdio: 'inherit' });
  process.exit(r.status === null ? 1 : r.status);
}

// Best MB/s over enough runs to heal at least 64 MB (and 3 runs).
function measure(text, mb) {
  let best = 0;
  let done = 0;
  for (let run = 0; run < 3 || done < 64 << 20; run++) {
    const t0 = process.hrtime.bigint();
    heal(text);
    const s = Number(process.hrtime.bigint() - t0) / 1e9;
    best = Math.max(best, mb / s);
    done += text.length;
  }
  return best;
}

console.log('heal, dense text');
for (const mb of [1, 2, 4, 8]) {
  console.log(`  ${mb} MB: ${measure(denseText(mb << 20), mb).toFixed(1)} MB/s`);
}

// Real prose with code: the CommonMark spec text of the corpus (node
// bench/corpus.js), cut at 1 and 8 MB.
const spec = path.join(__dirname, 'corpus', 'commonmark.md');
if (fs.existsSync(spec)) {
  const all = fs.readFileSync(spec);
  console.log('heal, CommonMark spec text');
  for (const mb of [1, 8]) {
    console.log(`  ${mb} MB: ${measure(all.subarray(0, mb << 20).toString('utf8'), mb).toFixed(1)} MB/s`);
  }
}

// The documentation and generated-document corpora, cut at 4 MB.
for (const [file, name] of [['docs.md', 'documentation corpus'], ['mixed.md', 'generated documents']]) {
  const p = path.join(__dirname, 'corpus', file);
  if (!fs.existsSync(p)) continue;
  const text = fs.readFileSync(p).subarray(0, 4 << 20).toString('utf8');
  console.log(`heal, ${name}`);
  console.log(`  4 MB: ${measure(text, Buffer.byteLength(text) / (1 << 20)).toFixed(1)} MB/s`);
}
