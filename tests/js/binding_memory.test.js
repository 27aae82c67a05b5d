// Memory of the module's calls: a synchronous loop of Meta calls stays flat
// (their Buffers are freed by the collector, not after the event loop
// turns), NUL bytes do not raise the peak past input and output, and an
// allocation that fails is reported as one. Each measure runs in a child
// process of its own, so that nothing else this test file did counts.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const path = require('node:path');

const root = path.resolve(__dirname, '..', '..');

function child(script, { expose = false, limit = 0 } = {}) {
  const node = [process.execPath, ...(expose ? ['--expose-gc'] : []), '-e', `const vorn = require(${JSON.stringify(root)});\n${script}`];
  const r = limit
    ? spawnSync('/bin/sh', ['-c', `ulimit -v ${limit}; exec "$@"`, 'sh', ...node], { encoding: 'utf8' })
    : spawnSync(node[0], node.slice(1), { encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  return JSON.parse(r.stdout.trim().split('\n').pop());
}

test('a synchronous loop of Meta calls does not hold the results it dropped', () => {
  // About 8 MB of output a call: 40 calls kept until the event loop turns
  // would hold over 300 MB.
  for (const fn of ['renderToHtmlMeta', 'renderToAnsiMeta']) {
    const r = child(`
      const doc = ('\`\`\`js\\nlet x = 1;\\n\`\`\`\\n\\n' + 'Some *text* here and there.\\n\\n'.repeat(20)).repeat(9000);
      const rss = () => process.memoryUsage().rss;
      let total = 0, first = 0;
      for (let i = 1; i <= 40; i++) {
        total += vorn.${fn}(doc).length;
        if (i === 10) { gc(); first = rss(); }
      }
      gc();
      console.log(JSON.stringify({ total, growth: rss() - first }));`, { expose: true });
    assert.ok(r.total > 40 * 5e6, `${fn}: the documents were rendered`);
    assert.ok(r.growth < 120e6, `${fn}: RSS grew by ${(r.growth / 1e6).toFixed(0)} MB over 30 calls`);
  }
});

test('NUL bytes keep the peak within input and output', () => {
  // A run of NUL bytes is one mark, still written one U+FFFD per byte.
  const vorn = require('../..');
  assert.equal(vorn.renderToHtml('a\0\0\0b *c\0\0* `\0\0`'), '<p>a\uFFFD\uFFFD\uFFFDb <em>c\uFFFD\uFFFD</em> <code>\uFFFD\uFFFD</code></p>\n');
  assert.equal(vorn.renderToText('\0\0x\0'), '\uFFFD\uFFFDx\uFFFD\n');
  // 40 MB of NUL render to 120 MB of U+FFFD; a mark per NUL once took
  // twenty times the input.
  const rows = [
    ['NUL, string result', 'renderToHtml', 0],
    ['NUL, Buffer result', 'renderToHtmlMeta', 0],
    ['letters, Buffer result', 'renderToHtmlMeta', 0x61],
    ['NUL, terminal', 'renderToAnsi', 0],
  ];
  for (const [name, fn, fill] of rows) {
    const r = child(`
      const input = Buffer.alloc(40e6, ${fill});
      const before = process.resourceUsage().maxRSS * 1024;
      const out = vorn.${fn}(input);
      const bytes = typeof out === 'string' ? Buffer.byteLength(out) : out.length;
      console.log(JSON.stringify({ bytes, peak: process.resourceUsage().maxRSS * 1024 - before }));`);
    const bound = 2 * 40e6 + r.bytes + 64e6;
    assert.ok(r.bytes >= 40e6, `${name}: output`);
    assert.ok(r.peak < bound, `${name}: peak ${(r.peak / 1e6).toFixed(0)} MB above the start, bound ${(bound / 1e6).toFixed(0)} MB`);
  }
});

test('an allocation that fails is VORN_ALLOCATION_FAILED, not a parse failure', (t) => {
  // Under a 1.5 GB address-space limit, 100 MB of paragraphs cannot be
  // rendered (the parser's records and the output need more).
  const r = child(`
    let result;
    try {
      vorn.renderToHtml(Buffer.alloc(100e6, 'a\\n\\n'));
      result = { ok: true };
    } catch (e) {
      result = { code: e.code, message: e.message };
    }
    console.log(JSON.stringify(result));`, { limit: 1500000 });
  if (r.ok) {
    t.skip('the render fitted under the address-space limit on this machine');
    return;
  }
  assert.deepEqual(r, { code: 'VORN_ALLOCATION_FAILED', message: 'Allocation failed' });
});
