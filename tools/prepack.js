#!/usr/bin/env node
// npm's prepack step: builds what the package ships beside its sources, the
// prebuilt module and CLI for this platform (tools/build.js --prebuilt) and
// the WebAssembly build (tools/build_wasm.js). npm also packs a package
// installed from git, on the installing machine: there a missing toolchain
// must not fail the install, so a part that cannot be built is left out
// with a warning (the install step then builds from source, or the other
// part serves). Progress goes to standard error: `npm pack` prints the
// tarball's name on standard output.
'use strict';
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const root = path.resolve(__dirname, '..');
const strict = process.env.VORN_PACK_STRICT === '1';

function step(script, args, what) {
  const r = spawnSync(process.execPath, [path.join(__dirname, script), ...args], { stdio: ['ignore', 2, 2] });
  if (r.status === 0) return true;
  if (strict) {
    console.error(`vorn: prepack: ${what} failed`);
    process.exit(1);
  }
  console.error(`vorn: prepack: ${what} failed; the package goes without it`);
  return false;
}

if (!step('build.js', ['--prebuilt'], 'the prebuilt native module and CLI')) {
  // Without its record the install step builds from source instead.
  fs.rmSync(path.join(root, 'build', 'prebuilt.json'), { force: true });
}
if (!step('build_wasm.js', [], 'the WebAssembly build')) {
  for (const f of ['vorn.wasm', 'index.mjs']) fs.rmSync(path.join(root, 'wasm', f), { force: true });
}
