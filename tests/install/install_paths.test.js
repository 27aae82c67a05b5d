// The ways into another project, each in a fresh empty project from the
// packed tarball (VORN_TARBALL, else `npm pack` of this tree): a normal
// install uses the shipped native module and compiles nothing; with install
// scripts off the package works, and where the native module does not load
// the WebAssembly build serves the same results; with no cmake or compiler
// on PATH the install never fails. Run by .ci/run (it installs from the
// registry's cache, so it is not part of `npm test`).
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const root = path.resolve(__dirname, '..', '..');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vorn-install-'));
test.after(() => fs.rmSync(work, { recursive: true, force: true }));

function pack() {
  if (process.env.VORN_TARBALL) return path.resolve(process.env.VORN_TARBALL);
  const r = spawnSync('npm', ['pack', '--silent', '--pack-destination', work], { cwd: root, encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  return path.join(work, r.stdout.trim().split('\n').pop());
}
const tarball = pack();

function project(name) {
  const dir = path.join(work, name);
  fs.mkdirSync(dir);
  fs.writeFileSync(path.join(dir, 'package.json'), JSON.stringify({ name: `try-${name}`, version: '1.0.0', private: true }));
  return dir;
}

function npm(dir, args, env = process.env) {
  const r = spawnSync('npm', [...args, '--no-audit', '--no-fund', '--prefer-offline', '--foreground-scripts'], { cwd: dir, env, encoding: 'utf8' });
  return { status: r.status, out: `${r.stdout}${r.stderr}` };
}

// What the installed package gives, from CommonJS and ESM, by both entries.
const PROBE = `
const vorn = require('vorn');
const wasm = require('vorn/wasm');
const s = vorn.createStream('html', { safe: true });
const streamed = s.push('# T\\n\\n*a') .append + s.end().append;
process.stdout.write(JSON.stringify({
  backend: vorn.backend,
  html: vorn.renderToHtml('# x\\n\\n~~y~~ $z$', { dialect: 'default' }),
  meta: vorn.renderToMeta('---\\ntitle: t\\n---\\n# H\\n'),
  bytes: vorn.renderToHtml(Buffer.from([0x2a, 0xff, 0x2a])),
  heal: vorn.heal('**b'),
  streamed,
  same: wasm.renderToAST('> q *e*') === vorn.renderToAST('> q *e*'),
  wasm: wasm.backend,
}));
`;
const ESM_PROBE = `
import { renderToHtml, backend } from 'vorn';
import * as wasm from 'vorn/wasm';
if (renderToHtml('*x*') !== '<p><em>x</em></p>\\n' || wasm.renderToHtml('*x*') !== '<p><em>x</em></p>\\n') process.exit(1);
process.stdout.write(backend);
`;

function probe(dir, env = process.env) {
  const r = spawnSync(process.execPath, ['-e', PROBE], { cwd: dir, env, encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  const esm = spawnSync(process.execPath, ['--input-type=module', '-e', ESM_PROBE], { cwd: dir, env, encoding: 'utf8' });
  assert.equal(esm.status, 0, esm.stderr);
  const got = JSON.parse(r.stdout);
  assert.ok(got.html.startsWith('<h1>x</h1>') && got.same, r.stdout);
  assert.equal(esm.stdout, got.backend);
  return got;
}

// What every backend must give: the probe run in this tree (the native
// module built by `npm test`), with the backend named.
function expected(backend) {
  const here = probe(root);
  assert.equal(here.backend, 'native');
  return { ...here, backend };
}

test('normal install: the shipped module and CLI are used, nothing is compiled', () => {
  const dir = project('normal');
  const r = npm(dir, ['install', tarball]);
  assert.equal(r.status, 0, r.out);
  assert.match(r.out, /vorn: using the prebuilt native module and CLI for linux-x64/);
  assert.doesNotMatch(r.out, /configuring with CMake|compiling/);
  assert.ok(!fs.existsSync(path.join(dir, 'node_modules', 'vorn', 'build', 'CMakeCache.txt')), 'no build folder was configured');
  assert.deepEqual(probe(dir), expected('native'));
  const cli = spawnSync('npx', ['--no-install', 'vorn', '--to', 'html'], { cwd: dir, input: '# x', encoding: 'utf8' });
  assert.equal(cli.status, 0, cli.stderr);
  assert.equal(cli.stdout.trim(), '<h1>x</h1>');
});

test('install scripts off: the package works; without a loadable native module the WebAssembly build serves', () => {
  const dir = project('ignore-scripts');
  const r = npm(dir, ['install', '--ignore-scripts', tarball]);
  assert.equal(r.status, 0, r.out);
  assert.doesNotMatch(r.out, /vorn: /, 'no install step ran');
  // The shipped module loads here (linux-x64), so it serves.
  assert.deepEqual(probe(dir), expected('native'));
  // Where it cannot load (another platform), the WebAssembly build does.
  fs.writeFileSync(path.join(dir, 'node_modules', 'vorn', 'build', 'vorn.node'), 'not a shared object');
  assert.deepEqual(probe(dir), expected('wasm'));
  fs.rmSync(path.join(dir, 'node_modules', 'vorn', 'build'), { recursive: true });
  assert.deepEqual(probe(dir), expected('wasm'));
});

// A PATH holding node, npm and a shell only: no cmake, no compiler.
function barePath() {
  const bin = path.join(work, 'bare-bin');
  fs.mkdirSync(bin, { recursive: true });
  const npmCli = fs.realpathSync(spawnSync('sh', ['-c', 'command -v npm'], { encoding: 'utf8' }).stdout.trim());
  const links = { node: process.execPath, npm: npmCli, npx: path.join(path.dirname(npmCli), 'npx-cli.js'), sh: '/bin/sh' };
  for (const [name, target] of Object.entries(links)) fs.symlinkSync(target, path.join(bin, name));
  return { ...process.env, PATH: bin };
}

test('no cmake or compiler on PATH: the install succeeds with the shipped module, or says the WebAssembly build will serve', () => {
  const env = barePath();
  for (const tool of ['cmake', 'g++', 'c++', 'clang++']) {
    assert.notEqual(spawnSync('sh', ['-c', `command -v ${tool}`], { env }).status, 0, `${tool} is not on the bare PATH`);
  }
  const dir = project('no-toolchain');
  const r = npm(dir, ['install', tarball], env);
  assert.equal(r.status, 0, r.out);
  assert.match(r.out, /using the prebuilt native module/);
  assert.deepEqual(probe(dir, env), expected('native'));
  // The shipped module unusable here: the native build cannot run, and the
  // install still succeeds, saying so in one line.
  fs.writeFileSync(path.join(dir, 'node_modules', 'vorn', 'build', 'vorn.node'), 'not a shared object');
  const again = npm(dir, ['rebuild', 'vorn'], env);
  assert.equal(again.status, 0, again.out);
  const lines = again.out.split('\n').filter((l) => l.startsWith('vorn: '));
  assert.deepEqual(lines.length, 1, again.out);
  assert.match(lines[0], /^vorn: no native build \(cmake not found.*\); the WebAssembly build will serve$/);
  assert.deepEqual(probe(dir, env), expected('wasm'));
});
