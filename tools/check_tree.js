#!/usr/bin/env node
// The tree's own rules, checked first by `npm test`: the include directions
// between the layers, and C++ formatted with the committed .clang-format.
// Prints one line per fault naming the file; exits 1 when there is any.
'use strict';
const { execFileSync, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const root = path.resolve(__dirname, '..');
const CPP = /\.(cpp|h)$/;
const SKIP_DIRS = new Set(['.git', 'node_modules']);

// Include directions the layout forbids: a file under `from` may not
// include a header under any of `to`. Everything else may include the
// layers below it: render/ includes heal/ and parser/, heal/ includes
// parser/ (heal is below render, so heal/ holds OutputFn and OutputBuffer).
const RULES = [
  { from: 'parser/inline/', to: ['parser/block/'], why: 'the inline phase never calls the block phase' },
  { from: 'parser/', to: ['render/', 'heal/', 'binding/', 'cli/'], why: 'the parser is the bottom layer' },
  { from: 'heal/', to: ['render/', 'binding/', 'cli/'], why: 'heal is below the renderers' },
  { from: 'render/', to: ['binding/', 'cli/'], why: 'renderers know no caller' },
];

// Tracked C++ files (git), or every C++ file of the source folders outside
// a checkout. Build folders are never tracked; outside git they are skipped
// by name (build*).
function cppFiles() {
  const git = spawnSync('git', ['ls-files', '-z'], { cwd: root, encoding: 'utf8' });
  if (git.status === 0 && git.stdout) {
    return git.stdout.split('\0').filter((f) => CPP.test(f) && fs.existsSync(path.join(root, f)));
  }
  const out = [];
  const walk = (rel) => {
    for (const e of fs.readdirSync(path.join(root, rel), { withFileTypes: true })) {
      const p = rel ? `${rel}/${e.name}` : e.name;
      if (e.isDirectory()) {
        if (!SKIP_DIRS.has(e.name) && !e.name.startsWith('build')) walk(p);
      } else if (CPP.test(e.name)) {
        out.push(p);
      }
    }
  };
  walk('');
  return out.sort();
}

function includeFaults(files) {
  const faults = [];
  for (const file of files) {
    const rules = RULES.filter((r) => file.startsWith(r.from));
    if (rules.length === 0) continue;
    const lines = fs.readFileSync(path.join(root, file), 'utf8').split('\n');
    lines.forEach((line, i) => {
      const m = /^\s*#\s*include\s+"([^"]+)"/.exec(line);
      if (!m) return;
      for (const r of rules) {
        const hit = r.to.find((dir) => m[1].startsWith(dir));
        if (hit) faults.push(`${file}:${i + 1}: includes ${m[1]}: ${r.from} may not include ${hit} (${r.why})`);
      }
    });
  }
  return faults;
}

function formatFaults(files) {
  let version;
  try {
    version = execFileSync('clang-format', ['--version'], { encoding: 'utf8' }).trim();
  } catch {
    return ['clang-format not found: install it (Debian: apt-get install clang-format) to run the formatting check'];
  }
  const r = spawnSync('clang-format', ['--dry-run', '-Werror', ...files], { cwd: root, encoding: 'utf8', maxBuffer: 64 << 20 });
  if (r.status === 0) return [];
  const bad = new Set();
  for (const line of r.stderr.split('\n')) {
    const m = /^(.+?):\d+:\d+: (?:error|warning):/.exec(line);
    if (m) bad.add(path.relative(root, path.resolve(root, m[1])));
  }
  if (bad.size === 0) return [`clang-format failed: ${r.stderr.trim().split('\n')[0] || `exit ${r.status}`} (${version})`];
  return [...bad].sort().map((f) => `${f}: not formatted with .clang-format (run: clang-format -i ${f})`);
}

const files = cppFiles();
const faults = [...includeFaults(files), ...formatFaults(files)];
for (const f of faults) console.error(`vorn: ${f}`);
if (faults.length > 0) process.exit(1);
console.log(`tree: ${files.length} C++ files follow the include rules and .clang-format`);
