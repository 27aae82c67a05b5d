#!/usr/bin/env node
// Configures and builds the native code into build/ with CMake (Release,
// or BUILD_TYPE / VORN_SANITIZE / BUILD_DIR from the environment).
'use strict';
const { execFileSync } = require('node:child_process');
const os = require('node:os');
const path = require('node:path');

const root = path.resolve(__dirname, '..');
const dir = process.env.BUILD_DIR || path.join(root, 'build');
const args = ['-S', root, '-B', dir, `-DCMAKE_BUILD_TYPE=${process.env.BUILD_TYPE || 'Release'}`];
if (process.env.VORN_SANITIZE) args.push(`-DVORN_SANITIZE=${process.env.VORN_SANITIZE}`);
if (process.env.CXX) args.push(`-DCMAKE_CXX_COMPILER=${process.env.CXX}`);
// npm may hoist node-api-headers above this package; ask Node where it is.
try {
  const pkg = require.resolve('node-api-headers/package.json', { paths: [root] });
  args.push(`-DNODE_API_HEADERS=${path.join(path.dirname(pkg), 'include')}`);
} catch {
  console.error('vorn: the npm package node-api-headers is missing: run npm install');
  process.exit(1);
}
const jobs = String(Math.max(1, Math.min(os.cpus().length, 16)));
try {
  execFileSync('cmake', args, { stdio: ['ignore', 'ignore', 'inherit'] });
  execFileSync('cmake', ['--build', dir, '-j', jobs], { stdio: ['ignore', 'ignore', 'inherit'] });
} catch (err) {
  if (err.code === 'ENOENT') console.error('vorn: cmake not found: install CMake (Debian/Ubuntu: apt-get install cmake)');
  process.exit(1);
}
