// The Node module: exports, argument handling, errors and result types.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const vorn = require('../..');

test('exports the functions and a frozen flag object', () => {
  for (const name of ['renderToHtml', 'renderToHtmlMeta', 'renderToAST', 'renderToAnsi', 'renderToAnsiMeta',
    'renderToMeta', 'renderToText', 'renderToMarkdown', 'heal']) {
    assert.equal(typeof vorn[name], 'function', name);
  }
  assert.ok(Object.isFrozen(vorn.flags));
  assert.deepEqual(vorn.flags, {
    RENDER_DEBUG: 0x1,
    RENDER_SKIP_BOM: 0x2,
    RENDER_HEAL: 0x100,
    RENDER_SMART_PUNCTUATION: 0x10000,
    HTML_VERBATIM_ENTITIES: 0x2,
    HTML_SKIP_BOM: 0x4,
    HTML_FULL_DOCUMENT: 0x8,
    HTML_META: 0x10,
    HTML_SAFE: 0x20,
    HTML_HEADING_IDS: 0x1000,
    HTML_HEADING_ANCHORS: 0x2000,
    AST_HEADING_IDS: 0x1000,
    RENDER_SKIP_BOM: 0x2,
    ANSI_PLAIN: 0x4,
    ANSI_META: 0x8,
    ANSI_SHOW_URLS: 0x10,
    ANSI_SHOW_FRONTMATTER: 0x20,
    META_HEADING_IDS: 0x1000,
  });
});

test('empty input renders to an empty string', () => {
  assert.equal(vorn.renderToHtml(''), '');
  assert.equal(vorn.heal(''), '');
  const meta = vorn.renderToHtmlMeta('');
  assert.ok(Buffer.isBuffer(meta));
  assert.deepEqual([...meta], [0, 0x5b, 0x5d]); // NUL "[" "]"
});

test('argument errors throw plain Errors with their messages', () => {
  for (const fn of [vorn.renderToHtml, vorn.renderToHtmlMeta, vorn.renderToAST, vorn.renderToAnsi, vorn.renderToAnsiMeta,
    vorn.renderToMeta, vorn.renderToText, vorn.renderToMarkdown, vorn.heal]) {
    assert.throws(() => fn(), { name: 'Error', message: 'Expected 1 argument' });
    // Neither a string nor UTF-8 bytes: refused clearly instead of rendering nothing.
    for (const bad of [42, null, undefined, {}, [0x61], new Uint16Array(1), new DataView(new ArrayBuffer(1))]) {
      assert.throws(() => fn(bad), { name: 'Error', message: 'Expected a string or Buffer as the first argument' });
    }
  }
});

test('a flags argument that is not a number means flags 0', () => {
  assert.equal(vorn.renderToHtml('x', 'abc'), vorn.renderToHtml('x'));
  assert.equal(vorn.renderToHtml('x', {}), vorn.renderToHtml('x', 0));
});

test('fixed-flag functions ignore a second argument', () => {
  assert.deepEqual(vorn.renderToHtmlMeta('a', 1), vorn.renderToHtmlMeta('a'));
  assert.equal(vorn.heal('*a', 1), vorn.heal('*a'));
});

test('renderToHtmlMeta returns a Buffer: HTML, NUL, JSON trailer', () => {
  const md = 'Text\n\n```js [a.js] {2,3}\nx<1\n```\n\n    indented\n';
  const buf = vorn.renderToHtmlMeta(md);
  const nul = buf.indexOf(0);
  assert.ok(nul > 0);
  const html = buf.subarray(0, nul);
  const records = JSON.parse(buf.subarray(nul + 1).toString('utf8'));
  assert.equal(records.length, 2);
  for (const r of records) assert.ok(r.s <= r.e && r.e <= html.length);
  assert.equal(html.subarray(records[0].s, records[0].e).toString(), 'x&lt;1\n');
  assert.equal(records[0].l, 'js');
  assert.equal(records[0].f, 'a.js');
  assert.deepEqual(records[0].h, [2, 3]);
  assert.equal(html.subarray(records[1].s, records[1].e).toString(), 'indented\n');
});

test('non-ASCII text survives the round trip', () => {
  const out = vorn.renderToHtml('héllo — 日本語 🎉');
  assert.ok(out.includes('héllo — 日本語 🎉'));
});

test('RENDER_HEAL renders the healed text', () => {
  assert.equal(vorn.renderToHtml('*unfinished', vorn.flags.RENDER_HEAL), vorn.renderToHtml(vorn.heal('*unfinished')));
});

test('the ESM entry exports the same functions', async () => {
  const esm = await import(path.join(__dirname, '..', '..', 'index.mjs'));
  assert.equal(esm.renderToHtml, vorn.renderToHtml);
  assert.equal(esm.flags, vorn.flags);
  assert.equal(esm.default.heal, vorn.heal);
});

test('heal closes what a cut-off stream left open', () => {
  const cases = [
    ['Here is **bold', 'Here is **bold**'],
    ['See [the docs](https://ex', 'See [the docs]()'],
    ['```js\nconst x = 1', '```js\nconst x = 1\n```'],
  ];
  for (const [input, healed] of cases) assert.equal(vorn.heal(input), healed);
});

test('a result too large for a JavaScript string throws instead of returning garbage', () => {
  // 128 empty columns turn each 2-byte row into about 1.3 kB of HTML.
  const table = (rows) => '|a'.repeat(128) + '|\n' + '|-'.repeat(128) + '|\n' + '|\n'.repeat(rows);
  const small = vorn.renderToHtml(table(10));
  assert.equal(small.split('<td></td>').length - 1, 1280);
  // Past V8's string length limit (2^29 - 24 characters on 64-bit Node).
  assert.throws(() => vorn.renderToHtml(table(420000)), { message: 'Markdown parsing failed' });
});
