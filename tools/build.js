#!/usr/bin/env node
// Configures and builds the native code into build/ with CMake (Release, or
// BUILD_TYPE / VORN_SANITIZE / BUILD_DIR / CXX from the environment).
//   node tools/build.js          the Node module and the CLI (what `npm install` needs)
//   node tools/build.js --bench  those and the native benchmark programs
//   node tools/build.js --all    everything, the C++ tests included (`npm test`)
//   node tools/build.js --prebuilt  the module and CLI with their dependencies
//                                linked in, copied to build/ for the package (`npm pack`)
// As npm's install step it first tries the module and CLI shipped in the
// package (kept when they load), then a native build, and when neither can
// be had it says that the WebAssembly build will serve: an install never
// fails for lack of a toolchain.
'use strict';
const { spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const root = path.resolve(__dirname, '..');
const mode = process.argv[2] || '';
const dir = path.resolve(process.env.BUILD_DIR || path.join(root, mode === '--prebuilt' ? 'build-prebuilt' : 'build'));
const targets = { '': ['vorn_package'], '--bench': ['vorn_package', 'vorn_bench'], '--all': [], '--prebuilt': ['vorn_package'] }[mode];
const installing = mode === '' && process.env.npm_lifecycle_event === 'install';
// What the package ships in build/, and the record of what they were built for.
const shipped = path.join(root, 'build');
const PREBUILT_RECORD = path.join(shipped, 'prebuilt.json');
if (!targets) {
  console.error(`vorn: tools/build.js: unknown argument ${mode} (expected --bench, --all or --prebuilt)`);
  process.exit(2);
}

function fail(message) {
  if (installing) {
    // The package entry falls back to the WebAssembly build.
    say(`vorn: no native build (${message.split('\n')[0]}); the WebAssembly build will serve`);
    process.exit(0);
  }
  console.error(`vorn: ${message}`);
  process.exit(1);
}

// A build folder configured for another source tree (the project was moved
// or copied) makes CMake refuse to run; start that folder's configuration
// afresh. Compiled objects are rebuilt as needed.
function dropStaleCache() {
  const cache = path.join(dir, 'CMakeCache.txt');
  let text;
  try {
    text = fs.readFileSync(cache, 'utf8');
  } catch {
    return;
  }
  const entry = (name) => (new RegExp(`^${name}:INTERNAL=(.*)$`, 'm').exec(text) || [])[1];
  const same = (a, b) => a !== undefined && fs.existsSync(a) && fs.realpathSync(a) === fs.realpathSync(b);
  if (same(entry('CMAKE_HOME_DIRECTORY'), root) && same(entry('CMAKE_CACHEFILE_DIR'), dir)) return;
  say(`vorn: ${path.relative(root, dir) || dir} was configured for another location; configuring afresh`);
  fs.rmSync(cache, { force: true });
  fs.rmSync(path.join(dir, 'CMakeFiles'), { recursive: true, force: true });
}

// npm hides the output of a dependency's install script; when it runs in a
// terminal, the progress lines go to the terminal as well so a build of
// half a minute is not silence (VORN_QUIET=1 turns this off).
let tty = null;
if (!process.stdout.isTTY && process.env.npm_lifecycle_event === 'install' && process.env.VORN_QUIET !== '1') {
  try {
    tty = fs.openSync('/dev/tty', 'w');
  } catch {
    tty = null;
  }
}

function say(line) {
  process.stdout.write(line + '\n');
  if (tty !== null) {
    try {
      fs.writeSync(tty, line + '\n');
    } catch {
      tty = null;
    }
  }
}

// Runs cmake, passing its lines on as they come.
function run(args, step) {
  say(`vorn: ${step}`);
  return new Promise((resolve) => {
    const child = spawn('cmake', args, { stdio: ['ignore', tty === null ? 'inherit' : 'pipe', 'inherit'] });
    if (child.stdout) {
      let rest = '';
      child.stdout.on('data', (chunk) => {
        const lines = (rest + chunk).split('\n');
        rest = lines.pop();
        for (const line of lines) say(line);
      });
      child.stdout.on('end', () => rest && say(rest));
    }
    child.on('error', (err) => {
      if (err.code === 'ENOENT') fail('cmake not found: install CMake 3.20 or later (Debian/Ubuntu: apt-get install cmake)');
      fail(`cmake: ${err.message}`);
    });
    child.on('close', (status) => {
      if (status !== 0) fail(`${step} failed (cmake exit status ${status})`);
      resolve();
    });
  });
}

const configure = ['-S', root, '-B', dir, `-DCMAKE_BUILD_TYPE=${process.env.BUILD_TYPE || 'Release'}`];
if (process.env.VORN_SANITIZE) configure.push(`-DVORN_SANITIZE=${process.env.VORN_SANITIZE}`);
if (process.env.CXX) configure.push(`-DCMAKE_CXX_COMPILER=${process.env.CXX}`);
if (mode === '--prebuilt') configure.push('-DVORN_PREBUILT=ON', '-DVORN_TESTS=OFF');
// npm may hoist node-api-headers above this package; ask Node where it is.
try {
  const pkg = require.resolve('node-api-headers/package.json', { paths: [root] });
  configure.push(`-DNODE_API_HEADERS=${path.join(path.dirname(pkg), 'include')}`);
} catch {
  fail('the npm package node-api-headers is missing: run npm install');
}

// Whether the shipped module and CLI were built for this platform and load
// here: the module is loaded and renders in a child process, the CLI runs.
function prebuiltWorks() {
  let record;
  try {
    record = JSON.parse(fs.readFileSync(PREBUILT_RECORD, 'utf8'));
  } catch {
    return false;
  }
  if (record.platform !== process.platform || record.arch !== process.arch) return false;
  const check = `const m = require(${JSON.stringify(path.join(shipped, 'vorn.node'))}); if (m.renderToHtml('*x*') !== '<p><em>x</em></p>\\n') process.exit(1)`;
  const loads = spawnSync(process.execPath, ['-e', check], { stdio: 'ignore' });
  const runs = spawnSync(path.join(shipped, 'vorn'), ['--version'], { stdio: 'ignore' });
  return loads.status === 0 && runs.status === 0;
}

// After a --prebuilt build: the module and CLI go to build/ with their record.
function shipPrebuilt() {
  fs.mkdirSync(shipped, { recursive: true });
  for (const name of ['vorn.node', 'vorn']) fs.copyFileSync(path.join(dir, name), path.join(shipped, name));
  const record = { platform: process.platform, arch: process.arch, version: require('../package.json').version };
  fs.writeFileSync(PREBUILT_RECORD, JSON.stringify(record) + '\n');
  say(`vorn: prebuilt ${path.join(shipped, 'vorn.node')} and ${path.join(shipped, 'vorn')} for ${record.platform}-${record.arch}`);
}

async function main() {
  if (installing && prebuiltWorks()) {
    say(`vorn: using the prebuilt native module and CLI for ${process.platform}-${process.arch}`);
    return;
  }
  const CMAKE_MISSING = 'cmake not found: install CMake 3.20 or later (Debian/Ubuntu: apt-get install cmake)';
  if (installing && spawnSync('cmake', ['--version'], { stdio: 'ignore' }).error) fail(CMAKE_MISSING);
  dropStaleCache();
  await run(configure, `configuring with CMake in ${dir}`);
  const jobs = String(Math.max(1, Math.min(os.availableParallelism ? os.availableParallelism() : os.cpus().length, 16)));
  const build = ['--build', dir, '-j', jobs];
  if (targets.length) build.push('--target', ...targets);
  await run(build, `compiling ${targets.length ? 'the Node module and the CLI' : 'everything'}${mode === '--bench' ? ' and the benchmarks' : ''} on ${jobs} threads`);
  say(`vorn: built ${path.join(dir, 'vorn.node')} and ${path.join(dir, 'vorn')}`);
  if (mode === '--prebuilt') shipPrebuilt();
}

main();
