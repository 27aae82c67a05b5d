#!/usr/bin/env node
// The CLI's -j: renders the benchmark corpus, cut into 64 files per corpus,
// into --out-dir with 1, 2, 4, ... threads and prints the wall time and the
// speed-up over one thread. Usage: node bench/cli_jobs.js [path/to/vorn]
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const corpus = require('./corpus');

const CLI = process.argv[2] || path.join(__dirname, '..', 'build', 'vorn');
const PIECES = 64;
const RUNS = 5;

// Cuts text into `n` pieces at blank lines, about the same size each.
function cut(text, n) {
  const pieces = [];
  const step = Math.ceil(text.length / n);
  let at = 0;
  while (at < text.length) {
    let end = text.indexOf('\n\n', Math.min(at + step, text.length));
    end = end < 0 ? text.length : end + 2;
    pieces.push(text.slice(at, end));
    at = end;
  }
  return pieces;
}

function bestOf(args) {
  let best = Infinity;
  for (let i = 0; i < RUNS; i++) {
    const t = process.hrtime.bigint();
    const r = spawnSync(CLI, args, { stdio: ['ignore', 'ignore', 'inherit'] });
    const ms = Number(process.hrtime.bigint() - t) / 1e6;
    if (r.status !== 0) throw new Error(`${CLI} ${args.slice(0, 4).join(' ')} ... failed`);
    best = Math.min(best, ms);
  }
  return best;
}

function main() {
  const names = ['commonmark.md', 'docs.md', 'mixed.md'];
  if (!names.every((n) => fs.existsSync(path.join(corpus.dir, n)))) corpus.main();
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vorn-jobs-'));
  try {
    const cores = os.availableParallelism ? os.availableParallelism() : os.cpus().length;
    const counts = [1, 2, 4, 8, 16].filter((j) => j <= cores);
    if (!counts.includes(cores)) counts.push(cores);
    console.log(`vorn -j N --out-dir: ${PIECES} files per corpus, best of ${RUNS}, ${cores} cores`);
    for (const name of names) {
      const text = fs.readFileSync(path.join(corpus.dir, name), 'utf8');
      const inDir = path.join(work, path.basename(name, '.md'));
      const outDir = path.join(inDir, 'out');
      fs.mkdirSync(outDir, { recursive: true });
      const files = cut(text, PIECES).map((piece, i) => {
        const f = path.join(inDir, `part${String(i).padStart(3, '0')}.md`);
        fs.writeFileSync(f, piece);
        return f;
      });
      const mb = Buffer.byteLength(text) / (1024 * 1024);
      console.log(`${name} (${mb.toFixed(1)} MB in ${files.length} files)`);
      let one = 0;
      for (const j of counts) {
        const ms = bestOf(['--to', 'html', '--out-dir', outDir, '-j', String(j), ...files]);
        if (j === 1) one = ms;
        console.log(`  -j ${String(j).padEnd(3)} ${ms.toFixed(1).padStart(8)} ms ${(mb / (ms / 1000)).toFixed(0).padStart(6)} MB/s   ${(one / ms).toFixed(2)}x`);
      }
    }
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
}

main();
