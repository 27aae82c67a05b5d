// UTF-8 bytes as input: a Buffer or Uint8Array renders exactly as the same
// text given as a string, and invalid UTF-8 renders as the CLI renders it.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const vorn = require('../..');

const CLI = path.join(__dirname, '..', '..', 'build', process.platform === 'win32' ? 'vorn.exe' : 'vorn');
const RENDERERS = ['renderToHtml', 'renderToHtmlMeta', 'renderToAST', 'renderToAnsi', 'renderToAnsiMeta',
  'renderToMeta', 'renderToText', 'renderToMarkdown', 'heal'].filter((name) => typeof vorn[name] === 'function');

test('every CommonMark example gives the same result from a Buffer as from a string', () => {
  const examples = require('commonmark-spec').tests;
  for (const name of RENDERERS) {
    const fn = vorn[name];
    for (const ex of examples) {
      const md = ex.markdown.replace(/\u2192/g, '\t');
      assert.deepEqual(fn(Buffer.from(md)), fn(md), `${name}, example ${ex.number}`);
    }
  }
  const md = '---\ntitle: T\n---\n# *a* [b](c)\n\n| x |\n|---|\n| 1 |\n';
  assert.equal(vorn.renderToHtml(Buffer.from(md), vorn.flags.HTML_FULL_DOCUMENT | vorn.flags.RENDER_HEAL),
    vorn.renderToHtml(md, vorn.flags.HTML_FULL_DOCUMENT | vorn.flags.RENDER_HEAL));
});

test('any Uint8Array view reads exactly its own bytes', () => {
  const whole = Buffer.from('xx# *a*\nyy');
  const view = new Uint8Array(whole.buffer, whole.byteOffset + 2, 6);
  assert.equal(vorn.renderToHtml(view), vorn.renderToHtml('# *a*\n'));
  assert.equal(vorn.renderToHtml(whole.subarray(2, 5)), vorn.renderToHtml('# *'));
  const shared = new Uint8Array(new SharedArrayBuffer(5));
  shared.set(Buffer.from('**b**'));
  assert.equal(vorn.renderToHtml(shared), '<p><strong>b</strong></p>\n');
  assert.equal(vorn.renderToHtml(new Uint8Array(0)), '');
  assert.deepEqual([...vorn.renderToHtmlMeta(Buffer.alloc(0))], [0, 0x5b, 0x5d]);
  const moved = new ArrayBuffer(4);
  const stale = new Uint8Array(moved);
  structuredClone(moved, { transfer: [moved] });
  assert.equal(vorn.renderToHtml(stale), '');
});

// Deterministic generator of byte strings rich in markup and broken UTF-8.
function* brokenInputs() {
  yield Buffer.from([0x61, 0xff, 0x62]);
  yield Buffer.from([0xc3]);
  yield Buffer.from('# \xe2\x82 *a\xed\xa0\x80* [\xf4\x90\x80\x80](\xc0\xaf)', 'latin1');
  yield Buffer.from('&#0;\0\x80`\xfe`\n```\xff\n\xc3\n```\n<a href="\xe0\x80">', 'latin1');
  const pieces = ['*', '_', '`', '[', ']', '(', ')', '<', '>', '&', '#', '\n', ' ', '|', '-', 'a', '\0',
    '\x80', '\xbf', '\xc2', '\xe2\x82', '\xf0\x9f', '\xed\xa0\x80', '\xf8', '\xff'];
  let seed = 7;
  const next = (n) => {
    seed = (Math.imul(seed, 1664525) + 1013904223) >>> 0;
    return seed % n;
  };
  for (let i = 0; i < 60; i++) {
    let s = '';
    for (let j = next(80) + 1; j > 0; j--) s += pieces[next(pieces.length)];
    yield Buffer.from(s, 'latin1');
  }
}

test('invalid UTF-8 in a Buffer renders as the native program renders it', () => {
  for (const input of brokenInputs()) {
    const cli = (flags) => {
      const r = spawnSync(CLI, ['--flags', String(flags)], { input });
      assert.equal(r.status, 0, `CLI on ${input.toString('hex')}`);
      return r.stdout;
    };
    const hex = input.toString('hex');
    assert.equal(vorn.renderToHtml(input), cli(0).toString('utf8'), hex);
    assert.deepEqual(vorn.renderToHtmlMeta(input), cli(vorn.flags.HTML_META), hex);
    assert.equal(vorn.renderToHtml(input, vorn.flags.RENDER_HEAL), cli(vorn.flags.RENDER_HEAL).toString('utf8'), hex);
    for (const name of RENDERERS) assert.doesNotThrow(() => vorn[name](input), `${name} on ${hex}`);
  }
});

test('strings of every width arrive whole, however close they come to the first copy guess', () => {
  // 1-, 2-, 3- and 4-byte characters and lone surrogates (3 bytes: U+FFFD),
  // after ASCII prefixes that move the end across the guess.
  for (const ch of ['a', '\u00e9', '\u2192', '\u{1f389}', '\ud800', 'a\udfff']) {
    for (let n = 0; n < 70; n++) {
      for (const prefix of ['', 'x'.repeat(n)]) {
        const s = prefix + ch.repeat(n);
        assert.equal(vorn.renderToHtml(s), vorn.renderToHtml(Buffer.from(s)), `${JSON.stringify(ch)} x ${n}, prefix ${prefix.length}`);
      }
    }
  }
});
