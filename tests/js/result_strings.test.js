// Result and input strings: every function returns exactly the string its
// UTF-8 output decodes to, whatever the widest character (ASCII, Latin-1,
// the rest of the BMP, astral), and a string reaches the renderers as the
// same UTF-8 a Buffer of it holds.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const vorn = require('../..');

const CLI = path.join(__dirname, '..', '..', 'build', process.platform === 'win32' ? 'vorn.exe' : 'vorn');
// One character of each width class, at the edges of each class.
const WIDE = ['\x7f', '\u0080', '\u00e9', '\u00ff', '\u0100', '\u20ac', '\uffff', '\u{1f389}', '\u{10ffff}'];
const FUNCTIONS = { html: 'renderToHtml', ast: 'renderToAST', ansi: 'renderToAnsi', meta: 'renderToMeta',
  text: 'renderToText', markdown: 'renderToMarkdown' };

function examples() {
  return require('commonmark-spec').tests.map((ex) => ex.markdown.replace(/\u2192/g, '\t'));
}

test('HTML and ANSI strings equal their Meta bytes decoded, for every CommonMark example', () => {
  for (const [i, md] of examples().entries()) {
    // The example as it is, and with a character of each class after it.
    for (const extra of ['', '\u00e9\n', '\u20ac\n', '\u{1f389}\n']) {
      const text = md + extra;
      assert.equal(vorn.renderToHtml(text, vorn.flags.HTML_META), vorn.renderToHtmlMeta(text).toString('utf8'),
        `html, example ${i + 1} + ${JSON.stringify(extra)}`);
      assert.equal(vorn.renderToAnsi(text, vorn.flags.ANSI_META), vorn.renderToAnsiMeta(text).toString('utf8'),
        `ansi, example ${i + 1} + ${JSON.stringify(extra)}`);
    }
  }
});

test('every string function gives the native program\'s bytes decoded', () => {
  const ascii = examples().filter((md) => !/[^\x00-\x7f]/.test(md)).join('\n\n');
  const latin1 = ascii + '\n\n# caf\u00e9 \u00ff\n\n*\u00e0* `\u00a0`\n';
  const all = examples().join('\n\n') + '\n\n' + WIDE.join(' *x* ') + '\n';
  for (const [name, doc] of [['ascii', ascii], ['latin1', latin1], ['all', all]]) {
    for (const [format, fn] of Object.entries(FUNCTIONS)) {
      const r = spawnSync(CLI, ['--to', format], { input: doc, maxBuffer: 1 << 26 });
      assert.equal(r.status, 0, `${format} CLI`);
      assert.equal(vorn[fn](doc), r.stdout.toString('utf8'), `${fn} on ${name}`);
      assert.equal(vorn[fn](Buffer.from(doc)), r.stdout.toString('utf8'), `${fn} on ${name} bytes`);
    }
  }
});

test('characters of every width survive at every length and position', () => {
  // heal leaves plain words as they are, so the text crosses the boundary
  // both ways unchanged; every vector block size and its tails are met.
  for (const ch of WIDE) {
    for (let n = 0; n <= 70; n++) {
      for (let at = 0; at <= n; at++) {
        const s = 'a'.repeat(at) + ch + 'b'.repeat(n - at);
        assert.equal(vorn.heal(s), s, `${JSON.stringify(ch)} at ${at} of ${n}`);
        assert.equal(vorn.heal(Buffer.from(s)), s, `${JSON.stringify(ch)} at ${at} of ${n}, bytes`);
      }
    }
  }
  assert.equal(vorn.heal(''), '');
  assert.equal(vorn.heal(WIDE.join('')), WIDE.join(''));
});

test('lone surrogates in a string arrive as U+FFFD', () => {
  const cases = [['\ud800', '\ufffd'], ['a\udfffb', 'a\ufffdb'], ['\udc00\ud800', '\ufffd\ufffd'],
    ['x'.repeat(20) + '\ud83d', 'x'.repeat(20) + '\ufffd'], ['\ud83d\ude00\ud83d', '\u{1f600}\ufffd']];
  for (const [input, want] of cases) assert.equal(vorn.heal(input), want, JSON.stringify(input));
});

test('texts past the transcoding limits give the same strings', () => {
  // A string of more than 2^25 UTF-16 units is read through V8's encoder.
  const s = '\u00e9' + 'a'.repeat((1 << 25) + 5) + '\u20ac\u{1f389}';
  const healed = vorn.heal(s);
  assert.equal(healed.length, s.length);
  assert.ok(healed === s);
  // A result far longer than its input (every '&' becomes '&amp;'): on a
  // Node without strings over outside memory V8 decodes it, since a UTF-16
  // scratch would pass the call's bound; otherwise its UTF-16 block becomes
  // the string.
  const md = '\u20ac' + '&'.repeat(6 << 20) + '\u{1f389}\n';
  assert.ok(vorn.renderToHtml(md, vorn.flags.HTML_META) === vorn.renderToHtmlMeta(md).toString('utf8'));
});

// Large results are made over the call's own memory, which V8 gives back
// when it collects them; these run in a child so that its heap and memory
// figures are its own.
function runChild(body, args = []) {
  const r = spawnSync(process.execPath, [...args, '-e', body], { encoding: 'utf8', env: { ...process.env, VORN: path.join(__dirname, '..', '..') } });
  assert.equal(r.status, 0, r.stderr);
  return r.stdout;
}

test('large results stay intact while held, through later calls and collections', () => {
  const out = runChild(`
    const vorn = require(process.env.VORN);
    const crypto = require('node:crypto');
    const sum = (x) => crypto.createHash('sha256').update(x).digest('hex');
    const docs = { ascii: 'a *b* [c](d)\\n\\n'.repeat(1 << 18), latin1: 'caf\\u00e9 *\\u00ff*\\n\\n'.repeat(1 << 18),
      wide: '\\u20ac *\\u{1f389}* x\\n\\n'.repeat(1 << 18) };
    const held = [];
    for (const [name, md] of Object.entries(docs)) {
      const bytes = vorn.renderToHtmlMeta(md);
      held.push([name, vorn.renderToHtml(md, vorn.flags.HTML_META), bytes, sum(bytes)]);
    }
    for (let i = 0; i < 12; i++) { vorn.renderToHtml(docs.wide); vorn.renderToHtmlMeta(docs.ascii); global.gc(); }
    for (const [name, str, bytes, digest] of held) {
      if (str.length < 4 << 20) throw new Error(name + ' result too small to be made in place');
      if (sum(str) !== digest || sum(bytes) !== digest) throw new Error(name + ' changed');
    }
    console.log('ok');`, ['--expose-gc']);
  assert.equal(out.trim(), 'ok');
});

test('memory of discarded large results is given back without an explicit collection', () => {
  // 40 results of 16 MB each; held to the end they would take 640 MB.
  const out = runChild(`
    const vorn = require(process.env.VORN);
    const md = '\\u20ac x\\n\\n'.repeat(1 << 20);
    vorn.renderToHtml(md);
    const before = process.memoryUsage().rss;
    for (let i = 0; i < 40; i++) vorn.renderToHtml(md);
    console.log(Math.round((process.memoryUsage().rss - before) / 1048576));`);
  assert.ok(Number(out) < 320, `RSS grew by ${out.trim()} MB`);
});

test('a worker may end while V8 still holds its large results', () => {
  const out = runChild(`
    const { Worker } = require('node:worker_threads');
    const body = 'const vorn = require(process.env.VORN); globalThis.kept = [];' +
      'for (let i = 0; i < 4; i++) kept.push(vorn.renderToHtml("\\\\u20ac x\\\\n\\\\n".repeat(1 << 20)), vorn.renderToHtmlMeta("a\\\\n".repeat(3 << 20)));' +
      'require("node:worker_threads").parentPort.postMessage(kept[0].length);';
    let ended = 0;
    for (const stop of [false, true]) {
      const w = new Worker(body, { eval: true });
      w.on('message', (n) => { if (n < 4 << 20) throw new Error('short result'); if (stop) w.terminate(); });
      w.on('exit', () => { if (++ended === 2) console.log('ok'); });
    }`);
  assert.equal(out.trim(), 'ok');
});
