#!/usr/bin/env node
// Builds the WebAssembly module wasm/vorn.wasm from the same C++ sources as
// the native module (clang for wasm32-wasi, wasi-libc, libyaml compiled from
// Debian's source package), and writes the browser ES module wasm/index.mjs
// from the shared JavaScript (both are build products, shipped in the
// package, not kept in git). Objects are kept in build-wasm/ and rebuilt
// when a source, a header it reads or the flags change.
//   node tools/build_wasm.js          build (what `npm test` and `npm pack` run)
//   node tools/build_wasm.js --bytes  build-wasm/vorn-bytes.wasm: the same with no
//                                     SIMD (the byte-at-a-time forms), which the
//                                     tests compare with the SIMD build
// Environment: WASM_CXX, WASM_CC (compilers; default clang++-19 / clang-19, else
// clang++ / clang), LIBYAML_SRC (an unpacked libyaml source tree; default:
// `apt-get source libyaml` into build-wasm/src), WASM_BUILD_DIR.
'use strict';
const { spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { writeBundle } = require('./bundle_wasm.js');

const root = path.resolve(__dirname, '..');
const dir = path.resolve(process.env.WASM_BUILD_DIR || path.join(root, 'build-wasm'));

function fail(message) {
  console.error(`vorn: build_wasm: ${message}`);
  process.exit(1);
}

const bytesOnly = process.argv[2] === '--bytes';
if (process.argv[2] && !bytesOnly) fail(`unknown argument ${process.argv[2]} (expected --bytes)`);

function which(names) {
  for (const name of names) {
    const r = spawnSync(name, ['--version'], { stdio: 'ignore' });
    if (r.status === 0) return name;
  }
  return null;
}

const cxx = process.env.WASM_CXX || which(['clang++-19', 'clang++']);
const cc = process.env.WASM_CC || which(['clang-19', 'clang']);
if (!cxx || !cc) fail('clang not found: install clang-19, lld-19, wasi-libc and libc++-19-dev-wasm32 (see .ci/run)');

// libyaml's own sources, from the distribution's source package; they are
// compiled here and never copied into the tree.
function libyamlSource() {
  if (process.env.LIBYAML_SRC) return path.resolve(process.env.LIBYAML_SRC);
  const src = path.join(dir, 'src');
  const found = () => fs.existsSync(src) && fs.readdirSync(src).find((d) => /^libyaml-\d/.test(d) && fs.existsSync(path.join(src, d, 'src', 'parser.c')));
  if (!found()) {
    fs.mkdirSync(src, { recursive: true });
    console.log('vorn: fetching the libyaml source package (apt-get source libyaml)');
    const r = spawnSync('apt-get', ['source', '-qq', 'libyaml'], { cwd: src, stdio: 'inherit' });
    if (r.status !== 0 || !found())
      fail('apt-get source libyaml failed: add a deb-src entry for the distribution (see .ci/run) or set LIBYAML_SRC');
  }
  return path.join(src, found());
}

const yamlDir = libyamlSource();
const yamlVersion = /^libyaml-(\d+)\.(\d+)\.(\d+)/.exec(path.basename(yamlDir)) || [null, '0', '2', '5'];

// Link-time optimisation inlines across files: about 5-10% faster, 60 kB larger.
const common = ['--target=wasm32-wasi', '-O2', '-flto', ...(bytesOnly ? [] : ['-msimd128']), '-mbulk-memory', '-fno-exceptions', '-Wall',
  '-Wextra', '-Werror'];
// The SSE2 forms of the core compile to WebAssembly SIMD through wasm/simd/.
const simd = bytesOnly ? [] : ['-D__SSE2__=1', `-I${path.join(root, 'wasm', 'simd')}`];
const cxxFlags = [...common, '-std=c++20', '-fno-rtti', ...simd, `-I${root}`, `-I${path.join(yamlDir, 'include')}`,
  '-DYAML_DECLARE_STATIC'];
const cFlags = [...common.filter((f) => f !== '-Werror'), '-Wno-unused-parameter', '-Wno-unused-value', '-DYAML_DECLARE_STATIC',
  `-DYAML_VERSION_MAJOR=${yamlVersion[1]}`, `-DYAML_VERSION_MINOR=${yamlVersion[2]}`, `-DYAML_VERSION_PATCH=${yamlVersion[3]}`,
  `-DYAML_VERSION_STRING="${yamlVersion[1]}.${yamlVersion[2]}.${yamlVersion[3]}"`, `-I${path.join(yamlDir, 'include')}`];
// The renderers off the page's hot path (tree, Markdown, terminal, text,
// metadata, line layout) and libyaml are compiled for size: that keeps the
// module within its budget, while the parser, HTML, heal and the stream,
// what a page runs on every keystroke or token, stay at -O2.
const SIZE_FIRST = /^render[\\/](ast|markdown|ansi|text|meta)[\\/]|^render[\\/]common[\\/]layout/;
const forSize = (flags) => flags.map((f) => (f === '-O2' ? '-Os' : f));
const cxxSizeFlags = forSize(cxxFlags);
const cSizeFlags = forSize(cFlags);
function flagsOf(unit) {
  if (!unit.cxx) return cSizeFlags;
  return SIZE_FIRST.test(path.relative(root, unit.src)) ? cxxSizeFlags : cxxFlags;
}
const linkFlags = ['--target=wasm32-wasi', '-O2', '-flto', '-mexec-model=reactor', '-Wl,--strip-all', '-Wl,--max-memory=4294967296',
  '-Wl,--initial-memory=2097152'];

function glob(folder, ext) {
  const out = [];
  for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
    const full = path.join(folder, entry.name);
    if (entry.isDirectory()) out.push(...glob(full, ext));
    else if (entry.name.endsWith(ext)) out.push(full);
  }
  return out;
}

// The core as CMakeLists.txt takes it (parser, renderers, heal), the glue
// of wasm/ with the binding's tables it shares (free of Node-API), and the
// parts of libyaml that read YAML.
const SHARED_BINDING = ['binding/error_table.cpp', 'binding/flag_table.cpp'].map((f) => path.join(root, f));
const units = [
  ...['parser', 'render', 'heal', 'wasm'].flatMap((d) => glob(path.join(root, d), '.cpp')).concat(SHARED_BINDING)
    .map((src) => ({ src, cxx: true })),
  ...['api.c', 'reader.c', 'scanner.c', 'parser.c'].map((f) => ({ src: path.join(yamlDir, 'src', f), cxx: false })),
];

function objectOf(src) {
  const rel = path.relative(root, src);
  const name = rel.startsWith('..') ? path.join('libyaml', path.basename(src)) : rel;
  return path.join(dir, bytesOnly ? 'obj-bytes' : 'obj', name.replace(/[\\/]/g, '_') + '.o');
}

// Whether an object is older than its source, a header it read (its .d
// file) or the flags it was made with.
function stale(unit, stamp) {
  const obj = objectOf(unit.src);
  let deps;
  let built;
  try {
    if (fs.readFileSync(obj + '.flags', 'utf8') !== stamp) return true;
    deps = fs.readFileSync(obj + '.d', 'utf8');
    built = fs.statSync(obj).mtimeMs;
  } catch {
    return true;
  }
  const files = deps.replace(/\\\n/g, ' ').split(':').slice(1).join(':').split(/\s+/).filter(Boolean);
  return files.some((f) => {
    try {
      return fs.statSync(f).mtimeMs > built;
    } catch {
      return true;
    }
  });
}

function run(cmd, args) {
  return new Promise((resolve) => {
    const child = spawn(cmd, args, { stdio: ['ignore', 'inherit', 'inherit'] });
    child.on('error', (err) => fail(`${cmd}: ${err.message}`));
    child.on('close', (status) => resolve(status));
  });
}

async function main() {
  fs.mkdirSync(path.join(dir, bytesOnly ? 'obj-bytes' : 'obj'), { recursive: true });
  const jobs = Math.max(1, Math.min(os.availableParallelism ? os.availableParallelism() : os.cpus().length, 16));
  const todo = units.filter((u) => stale(u, flagsOf(u).join(' ')));
  if (todo.length) console.log(`vorn: compiling ${todo.length} files for WebAssembly on ${jobs} threads`);
  let failed = false;
  const queue = todo.slice();
  await Promise.all(Array.from({ length: jobs }, async () => {
    while (queue.length && !failed) {
      const unit = queue.shift();
      const obj = objectOf(unit.src);
      const flags = flagsOf(unit);
      const status = await run(unit.cxx ? cxx : cc, [...flags, '-MMD', '-MF', obj + '.d', '-c', unit.src, '-o', obj]);
      if (status !== 0) {
        failed = true;
        console.error(`vorn: build_wasm: compiling ${path.relative(root, unit.src)} failed`);
      } else {
        fs.writeFileSync(obj + '.flags', flags.join(' '));
      }
    }
  }));
  if (failed) process.exit(1);
  const out = bytesOnly ? path.join(dir, 'vorn-bytes.wasm') : path.join(root, 'wasm', 'vorn.wasm');
  const objects = units.map((u) => objectOf(u.src));
  const newest = Math.max(...objects.map((o) => fs.statSync(o).mtimeMs));
  if (todo.length || !fs.existsSync(out) || fs.statSync(out).mtimeMs < newest) {
    const linked = path.join(dir, 'vorn-linked.wasm');
    if ((await run(cxx, [...linkFlags, ...objects, '-o', linked])) !== 0) fail('linking failed');
    fs.renameSync(linked, out);
    const size = fs.statSync(out).size;
    const gz = require('node:zlib').gzipSync(fs.readFileSync(out), { level: 9 }).length;
    console.log(`vorn: built ${path.relative(root, out)} (${size} bytes, ${gz} gzipped)`);
  }
  if (!bytesOnly) writeBundle(root);
}

main();
