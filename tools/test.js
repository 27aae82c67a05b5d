#!/usr/bin/env node
// `npm test`: checks the tree rules (tools/check_tree.js), builds (native and
// WebAssembly), then runs
// the C++ tests (CTest) and the JavaScript tests (node --test). Fails when
// GoogleTest is missing instead of silently running only half the suite.
'use strict';
const { execFileSync, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const root = path.resolve(__dirname, '..');
const dir = process.env.BUILD_DIR || path.join(root, 'build');

// The tree rules first (include directions, formatting), like a lint step.
const tree = spawnSync(process.execPath, [path.join(__dirname, 'check_tree.js')], { stdio: 'inherit', cwd: root });
if (tree.status !== 0) process.exit(tree.status || 1);

function run(cmd, args) {
  const r = spawnSync(cmd, args, { stdio: 'inherit', cwd: root });
  if (r.status !== 0) process.exit(r.status || 1);
}

run(process.execPath, [path.join(__dirname, 'build.js'), '--all']);
// The WebAssembly build, which the JavaScript tests compare with the native
// module, and its byte-at-a-time variant, which they compare with it.
run(process.execPath, [path.join(__dirname, 'build_wasm.js')]);
run(process.execPath, [path.join(__dirname, 'build_wasm.js'), '--bytes']);
const listed = execFileSync('ctest', ['--test-dir', dir, '-N'], { encoding: 'utf8' });
const count = Number((/Total Tests: (\d+)/.exec(listed) || [])[1] || 0);
if (count === 0) {
  console.error('vorn: no C++ tests were built: install GoogleTest (Debian/Ubuntu: apt-get install libgtest-dev)');
  process.exit(1);
}
run('ctest', ['--test-dir', dir, '--output-on-failure', '-j', '8']);
if (process.env.VORN_SKIP_JS !== '1') {
  const jsDir = path.join(root, 'tests', 'js');
  const files = fs.readdirSync(jsDir).filter((f) => f.endsWith('.test.js')).map((f) => path.join(jsDir, f));
  run(process.execPath, ['--test', ...files]);
}
