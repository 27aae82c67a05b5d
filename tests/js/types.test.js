// The package's declarations: tsc --noEmit --strict accepts the example
// consumers (CommonJS and ESM), which use every export, and refuses their
// marked misuses; the ESM declarations export what index.mjs exports.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const root = path.resolve(__dirname, '..', '..');
const dir = path.join(root, 'tests', 'types');

test('tsc --strict type-checks the examples', () => {
  const tsc = require.resolve('typescript/bin/tsc', { paths: [root] });
  const r = spawnSync(process.execPath, [tsc, '-p', path.join(dir, 'tsconfig.json')], { encoding: 'utf8' });
  assert.equal(r.status, 0, r.stdout + r.stderr);
});

test('the examples use every export of the package', async () => {
  const cjs = Object.keys(require('../..'));
  const esm = Object.keys(await import(path.join(root, 'index.mjs'))).filter((k) => k !== 'default');
  const dts = fs.readFileSync(path.join(root, 'index.d.ts'), 'utf8');
  const declared = [...dts.matchAll(/^export (?:declare (?:function|const)|interface|type) (\w+)/gm)].map((m) => m[1]);
  const example = fs.readFileSync(path.join(dir, 'example.ts'), 'utf8');
  for (const name of new Set([...cjs, ...declared])) {
    assert.match(example, new RegExp(`\\b${name}\\b`), `example.ts uses ${name}`);
  }
  // Every runtime export is declared, and the ESM entry exports the same.
  for (const name of cjs) assert.ok(declared.includes(name), `index.d.ts declares ${name}`);
  for (const name of cjs) assert.ok(esm.includes(name), `index.mjs exports ${name}`);
});
