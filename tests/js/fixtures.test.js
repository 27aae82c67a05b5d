// Runs the rendering fixtures in tests/fixtures/render/*.txt through the Node
// module. A case is a header line naming it (optionally ending in
// "[FLAG|FLAG]" with names from `flags`), the input, a line holding ".", the
// expected HTML, and a line holding ".". Failures report file:line: header.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vorn = require('../..');
const { readCases } = require('./support/fixture_cases.js');

const DIR = path.join(__dirname, '..', 'fixtures', 'render');

function parseFixtures(file) {
  const cases = [];
  for (const { line: headerLine, header, input, expected } of readCases(file)) {
    const m = /^(.*?)\s*\[([A-Z_|]+)\]$/.exec(header);
    let flags = 0;
    if (m) {
      for (const name of m[2].split('|')) {
        if (!(name in vorn.flags)) throw new Error(`${file}:${headerLine}: unknown flag ${name}`);
        flags |= vorn.flags[name];
      }
    }
    cases.push({ where: `${path.relative(process.cwd(), file)}:${headerLine}`, name: m ? m[1] : header, input, expected, flags });
  }
  return cases;
}

for (const f of fs.readdirSync(DIR).filter((n) => n.endsWith('.txt')).sort()) {
  for (const c of parseFixtures(path.join(DIR, f))) {
    test(`${c.where}: ${c.name}`, () => {
      // "→" stands for a tab and "␀" for a NUL byte, as in the input files.
      const input = c.input.replace(/→/g, '\t').replace(/␀/g, '\0');
      assert.equal(vorn.renderToHtml(input, c.flags), c.expected.replace(/→/g, '\t'));
    });
  }
}
