// heal: its dialect option, and its properties on every prefix of the
// CommonMark examples and the render fixtures, and on real documents found
// on the machine: finished text is untouched, complete documents are left
// alone, healing twice changes nothing, and nothing is invented.
// VORN_HEAL_LONG=1 adds 100,000 random prefixes of real and random
// documents (a development run, not part of npm test).
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vorn = require('../..');
const { readCases } = require('./support/fixture_cases.js');

test('heal reads the dialect option and closes only what the dialect has', () => {
  const cases = [
    ['a ~~gone', 'commonmark', 'a ~~gone'],
    ['a ~~gone', 'gfm', 'a ~~gone~~'],
    ['$$x', 'gfm', '$$x'],
    ['$$x', 'default', '$$x$$'],
    ['$$x', vorn.parserFlags.PARSE_MATH, '$$x$$'],
  ];
  for (const [input, dialect, want] of cases) assert.equal(vorn.heal(input, { dialect }), want, `${input} ${dialect}`);
  assert.equal(vorn.heal('a ~~gone', {}), 'a ~~gone~~');
  assert.equal(vorn.heal('a ~~gone', { dialect: undefined }), 'a ~~gone~~');
  assert.throws(() => vorn.heal('x', { heal: true }), { code: 'VORN_UNKNOWN_OPTION', message: /heal: unknown option "heal" \(options: dialect\)/ });
  assert.throws(() => vorn.heal('x', { dialect: 'github' }), { code: 'VORN_INVALID_OPTION' });
});

test('renderers and streams heal in their own dialect', () => {
  for (const [input, dialect] of [['a ~~gone', 'commonmark'], ['$$x', 'gfm'], ['a ~~b *c', 'default']]) {
    assert.equal(vorn.renderToHtml(input, { heal: true, dialect }),
      vorn.renderToHtml(vorn.heal(input, { dialect }), { dialect }), `${input} ${dialect}`);
  }
  assert.equal(vorn.renderToHtml('$$x', { heal: true, dialect: 'gfm' }), '<p>$$x</p>\n');
  assert.equal(vorn.createStream('html', { dialect: 'commonmark' }).push('a ~~gone').tail, '<p>a ~~gone</p>\n');
});

function untab(s) {
  return s.replace(/\u2192/g, '\t');
}

function fixtureTexts() {
  const dir = path.join(__dirname, '..', 'fixtures', 'render');
  const out = [];
  for (const f of fs.readdirSync(dir).filter((n) => n.endsWith('.txt'))) {
    for (const { header, input } of readCases(path.join(dir, f))) out.push({ name: `${f}: ${header}`, text: untab(input) });
  }
  return out;
}

function exampleTexts() {
  return require('commonmark-spec').tests.map((ex) => ({ name: `example ${ex.number}`, text: untab(ex.markdown) }));
}

// Markdown documents installed on the machine (Node.js API pages, package
// READMEs); none when there are none.
function machineDocs(limit) {
  const dirs = ['/usr/share/doc/nodejs/api', '/usr/share/doc', '/usr/lib/node_modules/npm/docs/content/commands'];
  const out = [];
  const seen = new Set();
  for (const dir of dirs) {
    let names = [];
    try {
      names = fs.readdirSync(dir, { withFileTypes: true });
    } catch {
      continue;
    }
    for (const d of names) {
      const files = d.isDirectory() ? (() => {
        try {
          return fs.readdirSync(path.join(dir, d.name)).map((n) => path.join(dir, d.name, n));
        } catch {
          return [];
        }
      })() : [path.join(dir, d.name)];
      for (const file of files) {
        if (!file.endsWith('.md') || seen.has(file) || out.length >= limit) continue;
        seen.add(file);
        try {
          out.push({ name: file, text: fs.readFileSync(file, 'utf8') });
        } catch {
          // unreadable: skipped
        }
      }
    }
  }
  return out;
}

// The text with a blank line after it.
function completed(text) {
  return text.endsWith('\n') ? text + '\n' : text + '\n\n';
}

// Whether a text ends outside any fence, HTML block or front matter: a
// paragraph after it renders as one.
function endsClosed(text) {
  return vorn.renderToHtml(completed(text) + 'zq9\n').endsWith('<p>zq9</p>\n');
}

const INVISIBLE = /[\u200b-\u200f\u2060\ufeff]/g;
// A code block with nothing but blanks in it.
const EMPTY_CODE_BLOCK = /<pre><code[^>]*>\s*<\/code><\/pre>/g;

function count(s, re) {
  return (s.match(re) || []).length;
}

function decode(s) {
  return s.replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"').replace(/&#39;/g, "'").replace(/&amp;/g, '&');
}

// Text without what container prefixes and line layout change.
function squeeze(s) {
  return s.replace(/[\s>]+/g, '');
}

// The contents of the code spans and blocks of some HTML.
function codeTexts(html) {
  const out = [];
  const re = /<code[^>]*>([\s\S]*?)<\/code>/g;
  let m;
  while ((m = re.exec(html)) !== null) out.push(decode(m[1]));
  return out;
}

// The properties of one prefix of a document; returns a failure message or null.
function checkPrefix(prefix, doc) {
  const healed = vorn.heal(prefix);
  const rendered = vorn.renderToHtml(healed);
  if (vorn.renderToHtml(prefix, { heal: true }) !== rendered) return 'heal option differs from rendering heal()';
  if (vorn.heal(healed) !== healed) return `not idempotent: ${JSON.stringify(healed)} -> ${JSON.stringify(vorn.heal(healed))}`;
  // The stream's final text: the blocks before its last boundary (bytes).
  const final = streamFinal(prefix);
  const finalText = Buffer.from(prefix).subarray(0, final).toString();
  if (!healed.startsWith(finalText)) return `final text changed before byte ${final}`;
  if (final > 0 && !doc.includes(']:')) {
    const part = vorn.renderToHtml(finalText);
    if (!rendered.startsWith(part)) return 'final text renders differently healed';
    if (!finishedHtml(doc).startsWith(part)) return 'final text renders differently in the finished document';
  }
  if (count(healed, INVISIBLE) > count(prefix, INVISIBLE)) return 'invisible character inserted';
  if (count(rendered, EMPTY_CODE_BLOCK) > count(vorn.renderToHtml(prefix), EMPTY_CODE_BLOCK)) return 'empty code block added';
  if (!prefix.includes('\0') && !prefix.includes('&')) {
    const source = squeeze(prefix);
    // In a table cell an escaped pipe is a pipe, also inside code.
    const cells = squeeze(prefix.replace(/\\\|/g, '|'));
    for (const code of codeTexts(rendered)) {
      if (!source.includes(squeeze(code)) && !cells.includes(squeeze(code))) return `code holds text not in the prefix: ${JSON.stringify(code)}`;
    }
  }
  return null;
}

const finished = new Map();
function finishedHtml(doc) {
  if (!finished.has(doc)) finished.set(doc, vorn.renderToHtml(doc));
  return finished.get(doc);
}

function streamFinal(prefix) {
  const s = vorn.createStream('html');
  s.push(prefix);
  return s.position().final;
}

function checkDocument(doc, failures) {
  for (let n = 1; n <= doc.text.length; n++) {
    // A prefix that cuts a surrogate pair is no string a generator sends.
    const code = doc.text.charCodeAt(n - 1);
    if (code >= 0xd800 && code < 0xdc00) continue;
    const why = checkPrefix(doc.text.slice(0, n), doc.text);
    if (why) {
      failures.push(`${doc.name}, prefix ${JSON.stringify(doc.text.slice(0, n))}: ${why}`);
      return;
    }
  }
}

test('every prefix of the CommonMark examples and the fixtures heals soundly', () => {
  const failures = [];
  for (const doc of exampleTexts().concat(fixtureTexts())) checkDocument(doc, failures);
  assert.deepEqual(failures.slice(0, 10), []);
});

test('complete documents are left alone', () => {
  const docs = exampleTexts().concat(fixtureTexts(), machineDocs(200));
  let checked = 0;
  for (const doc of docs) {
    const text = completed(doc.text);
    if (!endsClosed(doc.text)) continue;
    checked++;
    assert.equal(vorn.heal(text), text, doc.name);
  }
  assert.ok(checked > 600, `only ${checked} complete documents checked`);
});

function rng(seed) {
  let s = seed >>> 0;
  return () => {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    return s / 4294967296;
  };
}

// Random Markdown-ish text drawn from the bytes heal and the parser react to.
function randomDoc(random, size) {
  const pieces = ['*', '_', '~', '`', '```', '~~~', '$', '$$', '[', ']', '(', ')', '<', '>', '!', '\\', '-', '1.', '#',
    '|', ' ', '  ', '\n', '\n\n', '    ', 'a', 'word', 'b_c', 'http://x.y', '<b>', '</b>', '&amp;', '---',
    '\r\n', '\t', '> ', '- ', '1. ', '<div>', '[x]: /u', '$x$', '~~~~'];
  let s = '';
  while (s.length < size) s += pieces[Math.floor(random() * pieces.length)];
  return s;
}

test('random prefixes of real and random documents heal soundly', { skip: !process.env.VORN_HEAL_LONG }, () => {
  const random = rng(2027);
  const docs = machineDocs(400).concat(Array.from({ length: 200 }, () => ({ name: 'random', text: randomDoc(random, 3000) })));
  const failures = [];
  for (let i = 0; i < 100000 && failures.length < 10; i++) {
    const doc = docs[Math.floor(random() * docs.length)];
    const n = 1 + Math.floor(random() * doc.text.length);
    const code = doc.text.charCodeAt(n - 1);
    if (code >= 0xd800 && code < 0xdc00) continue;
    const why = checkPrefix(doc.text.slice(0, n), doc.text);
    if (why) failures.push(`${doc.name} at ${n}: ${why}`);
  }
  assert.deepEqual(failures, []);
});
