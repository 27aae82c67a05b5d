// The ways to load the WebAssembly build: vorn/wasm from CommonJS and ESM
// in Node, in a worker thread, the browser ES module (wasm/index.mjs) from
// every source init() and initSync() take, its refusal before loading, the
// package entry's fallback to it, and the debug lines on standard error.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { Worker } = require('node:worker_threads');
const native = require('../..');

const root = path.resolve(__dirname, '..', '..');
const wasmFile = path.join(root, 'wasm', 'vorn.wasm');
const DOC = '---\ntitle: T\n---\n# Head *x*\n\n| a |\n|---|\n| `b` |\n\n- [x] done ~~no~~ $m$\n';
const API = ['renderToHtml', 'renderToHtmlMeta', 'renderToAST', 'renderToAnsi', 'renderToAnsiMeta', 'renderToMeta',
  'renderToText', 'renderToMarkdown', 'heal', 'createStream', 'flags', 'parserFlags', 'dialects', 'backend'];

// Every function of `api` on DOC, as comparable values.
function results(api) {
  const out = {};
  for (const name of API.slice(0, 9)) {
    const v = api[name](DOC);
    out[name] = typeof v === 'string' ? v : Buffer.from(v).toString('latin1');
  }
  const s = api.createStream('html', { safe: true });
  out.stream = [s.push(DOC.slice(0, 20)), s.push(DOC.slice(20)), s.end()];
  return out;
}

const want = results(native);

test('require and import of vorn/wasm give the API, loaded at once', async () => {
  const cjs = require('vorn/wasm');
  const esm = await import('vorn/wasm');
  for (const name of API) {
    assert.ok(name in cjs, `require('vorn/wasm').${name}`);
    assert.ok(name in esm, `import('vorn/wasm').${name}`);
  }
  assert.equal(esm.default, cjs);
  assert.equal(cjs.backend, 'wasm');
  assert.deepEqual(results(cjs), want);
  assert.equal(await cjs.init(), cjs);
  assert.equal(cjs.initSync(), cjs);
});

test('the browser module refuses calls before loading, then loads once from each kind of source', async () => {
  const bytes = fs.readFileSync(wasmFile);
  const compiled = new WebAssembly.Module(bytes);
  const sources = [
    ['bytes', () => bytes],
    ['an ArrayBuffer', () => bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length)],
    ['a compiled module', () => compiled],
    ['a Response', () => new Response(bytes, { headers: { 'content-type': 'application/wasm' } })],
    ['a promise of a Response without the wasm type', () => Promise.resolve(new Response(bytes))],
  ];
  let round = 0;
  for (const [kind, source] of sources) {
    for (const sync of [false, true]) {
      if (sync && !(source() instanceof Uint8Array || source() instanceof WebAssembly.Module)) continue;
      // A fresh copy of the module each time: query strings make new instances.
      const mod = await import(`${pathToFileURL(path.join(root, 'wasm', 'index.mjs'))}?${round++}`);
      assert.equal(mod.backend, 'wasm');
      assert.deepEqual(mod.flags, native.flags);
      assert.throws(() => mod.renderToHtml('x'), { code: 'VORN_NOT_LOADED' }, kind);
      assert.throws(() => mod.createStream('html'), { code: 'VORN_NOT_LOADED' }, kind);
      const api = sync ? mod.initSync(source()) : await mod.init(source());
      assert.equal(await mod.init(), api, 'a second init is the first');
      assert.deepEqual(results(mod), want, kind);
      assert.deepEqual(results(mod.default), want, `${kind}: default export`);
    }
  }
  const mod = await import(`${pathToFileURL(path.join(root, 'wasm', 'index.mjs'))}?bad`);
  await assert.rejects(mod.init(new Uint8Array([0, 1, 2, 3])), WebAssembly.CompileError);
  assert.deepEqual(results(await mod.init(bytes)), want, 'a failed init can be retried');
});

test('vorn/wasm in a worker thread gives the same results', async () => {
  const code = `
    const { parentPort } = require('node:worker_threads');
    const w = require(${JSON.stringify(path.join(root, 'wasm', 'index.js'))});
    parentPort.postMessage(w.renderToHtml(${JSON.stringify(DOC)}, { heal: true, safe: true }));`;
  const got = await new Promise((resolve, reject) => {
    const worker = new Worker(code, { eval: true });
    worker.once('message', resolve);
    worker.once('error', reject);
  });
  assert.equal(got, native.renderToHtml(DOC, { heal: true, safe: true }));
});

test('the debug option writes the same lines to standard error', () => {
  const wide = `${'|a'.repeat(200)}|\n${'|-'.repeat(200)}|\n`;
  const run = (entry) => spawnSync(process.execPath, ['-e',
    `process.stdout.write(require(${JSON.stringify(entry)}).renderToHtml(${JSON.stringify(wide)}, { debug: true }))`], { encoding: 'utf8' });
  const a = run(root);
  const b = run(path.join(root, 'wasm'));
  assert.equal(a.status, 0, a.stderr);
  assert.match(a.stderr, /^VORN: /m);
  assert.equal(b.stderr, a.stderr);
  assert.equal(b.stdout, a.stdout);
});

test('the package entry falls back to the WebAssembly build when the native module does not load', () => {
  // A copy of the JavaScript of the package without build/: as after an
  // install with scripts off on a platform with no shipped module.
  const dir = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'vorn-fallback-'));
  try {
    for (const f of ['package.json', 'index.js', 'index.mjs', 'api.js', 'options.js', 'stream.js']) fs.copyFileSync(path.join(root, f), path.join(dir, f));
    fs.mkdirSync(path.join(dir, 'wasm'));
    for (const f of ['index.js', 'node.mjs', 'index.mjs', 'backend.js', 'vorn.wasm']) fs.copyFileSync(path.join(root, 'wasm', f), path.join(dir, 'wasm', f));
    const probe = `const v = require(${JSON.stringify(dir)}); process.stdout.write(JSON.stringify([v.backend, v.renderToHtml(${JSON.stringify(DOC)})]))`;
    const without = spawnSync(process.execPath, ['-e', probe], { encoding: 'utf8' });
    assert.equal(without.status, 0, without.stderr);
    assert.deepEqual(JSON.parse(without.stdout), ['wasm', want.renderToHtml]);
    fs.mkdirSync(path.join(dir, 'build'));
    fs.writeFileSync(path.join(dir, 'build', 'vorn.node'), 'built for another system');
    const broken = spawnSync(process.execPath, ['-e', probe], { encoding: 'utf8' });
    assert.deepEqual(JSON.parse(broken.stdout), ['wasm', want.renderToHtml]);
    const esm = spawnSync(process.execPath, ['--input-type=module', '-e',
      `import { backend, renderToHtml } from ${JSON.stringify(pathToFileURL(path.join(dir, 'index.mjs')).href)}; process.stdout.write(backend + renderToHtml('*x*'))`], { encoding: 'utf8' });
    assert.equal(esm.stdout, 'wasm<p><em>x</em></p>\n', esm.stderr);
    // Neither: a message that says what to do, not a file error.
    fs.rmSync(path.join(dir, 'wasm', 'vorn.wasm'));
    const neither = spawnSync(process.execPath, ['-e', probe], { encoding: 'utf8' });
    assert.notEqual(neither.status, 0);
    assert.match(neither.stderr, /vorn: the WebAssembly build \(wasm\/vorn\.wasm\) is missing: run `npm run build:wasm`/);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
