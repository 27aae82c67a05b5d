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
    HTML_TOC: 0x4000,
    HTML_SOURCE_POSITIONS: 0x20000,
    AST_HEADING_IDS: 0x1000,
    AST_SOURCE_POSITIONS: 0x20000,
    RENDER_SKIP_BOM: 0x2,
    ANSI_PLAIN: 0x4,
    ANSI_META: 0x8,
    ANSI_SHOW_URLS: 0x10,
    ANSI_SHOW_FRONTMATTER: 0x20,
    ANSI_URL_REFS: 0x40,
    ANSI_TOC: 0x4000,
    META_HEADING_IDS: 0x1000,
    TEXT_TOC: 0x4000,
    MARKDOWN_PRESERVE: 0x4,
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

const RENDER_FUNCTIONS = ['renderToHtml', 'renderToHtmlMeta', 'renderToAST', 'renderToAnsi', 'renderToAnsiMeta',
  'renderToMeta', 'renderToText', 'renderToMarkdown'];
const native = require('../../build/vorn.node');

test('no options, empty options and flags 0 render alike', () => {
  for (const name of RENDER_FUNCTIONS) {
    const md = '<b>x</b> [l](javascript:alert(1))';
    const plain = vorn[name](md);
    for (const none of [undefined, null, {}, 0, Object.create(null)]) assert.deepEqual(vorn[name](md, none), plain, `${name} ${typeof none}`);
  }
});

test('a second argument that is neither options nor flags throws instead of rendering unsafely', () => {
  // Each of these once rendered without options: raw HTML and the
  // javascript: link came back although the caller asked for safe output.
  const cases = [
    ['a string', 'safe'],
    ['true', true],
    ['a symbol', Symbol('safe')],
    ['a bigint', 10n],
    ['a function', () => ({ safe: true })],
    ['a boxed boolean', new Boolean(true)],
    ['a Map', new Map([['safe', true]])],
    ['inherited options', Object.create({ safe: true })],
    ['an array', [0x20]],
    ['a class instance', new (class Options { constructor() { this.safe = true; } })()],
  ];
  for (const name of RENDER_FUNCTIONS) {
    for (const [what, bad] of cases) {
      assert.throws(() => vorn[name]('<b>x</b> [l](javascript:alert(1))', bad),
        { name: 'TypeError', code: 'VORN_INVALID_OPTIONS', message: new RegExp(`^vorn: ${name}: options must be`) },
        `${name}: ${what}`);
    }
  }
  // The native functions refuse them too.
  for (const [what, bad] of cases) {
    assert.throws(() => native.renderToHtml('x', bad), { name: 'TypeError', code: 'VORN_INVALID_OPTIONS' }, `native: ${what}`);
  }
});

test('options are the object\'s own properties, enumerable or not', () => {
  const hidden = Object.defineProperty({}, 'safe', { value: true, enumerable: false });
  assert.equal(vorn.renderToHtml('<b>x</b>', hidden), vorn.renderToHtml('<b>x</b>', { safe: true }));
  assert.throws(() => vorn.renderToHtml('x', { [Symbol('safe')]: true }), { name: 'TypeError', code: 'VORN_UNKNOWN_OPTION' });
});

test('a flag number must be a whole number of the function\'s own bits', () => {
  const bad = [
    ['-1 (every bit)', 'renderToHtml', -1],
    ['a fraction', 'renderToHtml', 1.5],
    ['NaN', 'renderToHtml', NaN],
    ['Infinity', 'renderToHtml', Infinity],
    ['2^32', 'renderToHtml', 2 ** 32],
    ['an unused html bit', 'renderToHtml', 0x40],
    ['an ansi bit given to text', 'renderToText', 0x4],
    ['an html bit given to ansi', 'renderToAnsi', 0x200],
    ['an unused bit given to a Meta function', 'renderToHtmlMeta', 0x80],
  ];
  for (const [what, name, flags] of bad) {
    assert.throws(() => vorn[name]('*y*', flags), { name: 'TypeError', code: 'VORN_INVALID_FLAGS' }, `${what}`);
    assert.throws(() => native[name]('*y*', flags), { name: 'TypeError', code: 'VORN_INVALID_FLAGS' }, `native: ${what}`);
  }
  // The parser flags, the native third argument.
  for (const parse of [0xffffffff, -1, 0.5, 0x80]) {
    assert.throws(() => native.renderToHtml('x', 0, parse), { name: 'TypeError', code: 'VORN_INVALID_FLAGS' }, `parser flags ${parse}`);
  }
  assert.equal(native.renderToHtml('~~x~~', 0, vorn.parserFlags.PARSE_STRIKETHROUGH), '<p><del>x</del></p>\n');
  // Every bit a function reads is accepted.
  const all = (format) => Object.values(require('../../options').formats[format].options).reduce((a, b) => a | b, 0);
  assert.match(vorn.renderToHtml('*y*', all('html') & ~vorn.flags.HTML_META), /^<!DOCTYPE html>/);
  assert.equal(typeof vorn.renderToAnsi('*y*', all('ansi')), 'string');
});

test('the Meta functions apply a flag number with their trailer bit; heal ignores a second argument', () => {
  const md = '<b>x</b>\n\n```js\ncode\n```\n';
  assert.deepEqual(vorn.renderToHtmlMeta(md, vorn.flags.HTML_SAFE), vorn.renderToHtmlMeta(md, { safe: true }));
  assert.notDeepEqual(vorn.renderToHtmlMeta(md, vorn.flags.HTML_SAFE), vorn.renderToHtmlMeta(md));
  assert.deepEqual(vorn.renderToAnsiMeta(md, vorn.flags.ANSI_PLAIN), vorn.renderToAnsiMeta(md, { plain: true }));
  assert.deepEqual(vorn.renderToHtmlMeta('a', 1), vorn.renderToHtmlMeta('a'));
  assert.equal(vorn.heal('*a', 1), vorn.heal('*a'));
  assert.equal(vorn.heal('*a', 'anything'), vorn.heal('*a'));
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

test('every error has a code, and the README lists every code', () => {
  const fs = require('node:fs');
  const root = path.join(__dirname, '..', '..');
  const readme = fs.readFileSync(path.join(root, 'README.md'), 'utf8');
  const listed = new Set([...readme.matchAll(/^\| `(VORN_[A-Z_]+)` \|/gm)].map((m) => m[1]));
  const thrown = new Set();
  for (const rel of ['binding/error_table.cpp', 'options.js', 'stream.js', 'tools/bundle_wasm.js'])
    for (const m of fs.readFileSync(path.join(root, rel), 'utf8').matchAll(/"(VORN_[A-Z_]+)"|'(VORN_[A-Z_]+)'/g)) thrown.add(m[1] || m[2]);
  assert.ok(thrown.size >= 10, [...thrown].join(' '));
  assert.deepEqual([...thrown].filter((c) => !listed.has(c)), [], 'codes missing from the README table');
  assert.deepEqual([...listed].filter((c) => !thrown.has(c)), [], 'README codes nothing throws');
  // The stream's errors carry theirs.
  const cases = [
    [() => vorn.createStream(1), 'TypeError', 'VORN_INVALID_FORMAT'],
    [() => vorn.createStream('pdf'), 'Error', 'VORN_UNKNOWN_FORMAT'],
    [() => vorn.createStream('html', vorn.flags.HTML_FULL_DOCUMENT), 'Error', 'VORN_STREAM_FLAGS'],
    [() => vorn.createStream('html', 'safe'), 'TypeError', 'VORN_INVALID_OPTIONS'],
    [() => vorn.createStream('text', 0x4), 'TypeError', 'VORN_INVALID_FLAGS'],
    [() => vorn.createStream('html', { safe: 1 }), 'TypeError', 'VORN_INVALID_OPTION'],
    [() => { const s = vorn.createStream('html'); s.end(); s.push('x'); }, 'Error', 'VORN_STREAM_ENDED'],
  ];
  for (const [fn, name, code] of cases) assert.throws(fn, { name, code }, code);
  const stream = native[Object.getOwnPropertySymbols(native).find((k) => k.description === 'vorn.stream')];
  assert.throws(() => stream.streamPush({}, 'x'), { name: 'TypeError', code: 'VORN_INVALID_STREAM' });
  assert.throws(() => stream.streamPush(stream.streamOpen('html'), 1), { name: 'TypeError', code: 'VORN_INVALID_CHUNK' });
  assert.throws(() => stream.streamPush(), { name: 'Error', code: 'VORN_MISSING_ARGUMENT' });
  assert.throws(() => stream.streamOpen('html', -1), { name: 'TypeError', code: 'VORN_INVALID_FLAGS' });
});
