// The documents the WebAssembly build is compared on with the native
// module: every CommonMark example, every fixture input, documents of the
// differential generator, and inputs at the edges of the byte handling.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { readCases } = require('./fixture_cases.js');
const { generate } = require('../differential.js');

const FIXTURES = path.join(__dirname, '..', '..', 'fixtures');

function fixtureFiles(dir) {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const full = path.join(dir, e.name);
    if (e.isDirectory()) return fixtureFiles(full);
    return e.name.endsWith('.txt') ? [full] : [];
  });
}

// [name, document] pairs; `differential` documents of the generator.
function corpus({ differential = 300 } = {}) {
  const docs = [];
  for (const ex of require('commonmark-spec').tests) docs.push([`commonmark example ${ex.number}`, ex.markdown]);
  for (const file of fixtureFiles(FIXTURES)) {
    for (const c of readCases(file)) {
      const input = c.input.replace(/\u2192/g, '\t');
      docs.push([`${path.relative(FIXTURES, file)}:${c.line}: ${c.header}`, input]);
    }
  }
  for (let seed = 1; seed <= differential; seed++) docs.push([`differential seed ${seed}`, generate(seed)]);
  docs.push(
    ['empty', ''],
    ['byte-order mark', '\ufeff# x\n'],
    ['front matter', '---\ntitle: "a"\ntags: [x, y]\nn: 3\n---\n# Head\n\n::note{.c}\n---\nk: v\n---\nbody\n::\n'],
    ['lone surrogates', 'a\ud800b \udc00 *c*\n'],
    ['astral and combining', '# 😀 é\n\n`日本` ~~x~~ $x^2$ [[Wiki]]\n'],
    ['cut off', '# T\n\n```js\nlet x = [1, 2\n\n> **bold and `code'],
    ['long paragraph', 'word *em* `code` [link](http://x.y) '.repeat(2000) + '\n'],
  );
  return docs;
}

// Byte inputs that are not valid UTF-8 (the module repairs them).
const BAD_BYTES = [
  [0xff, 0x23, 0x20, 0x61],
  [0x2a, 0xc3, 0x2a, 0x0a],
  [0xed, 0xa0, 0x80, 0x0a, 0x61],
  [0xf4, 0x90, 0x80, 0x80],
  [0x60, 0xe2, 0x82, 0x60],
  [0xc0, 0xaf, 0x3c, 0x61, 0x3e],
];

module.exports = { corpus, BAD_BYTES };
