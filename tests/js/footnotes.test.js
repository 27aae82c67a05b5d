// Runs the footnote fixtures in tests/fixtures/footnotes/: html.txt through
// renderToHtml, ast.txt through renderToAST, heal.txt through heal. A header
// may end in a JSON object of options for the call; without a dialect the
// case is read in the gfm dialect.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const vorn = require('../..');
const { readCases } = require('./support/fixture_cases.js');

const DIR = path.join(__dirname, '..', 'fixtures', 'footnotes');
const GFM = vorn.dialects.gfm;

const CALLS = {
  'html.txt': (input, options) => vorn.renderToHtml(input, options),
  'ast.txt': (input, options) => JSON.stringify(JSON.parse(vorn.renderToAST(input, options)).nodes) + '\n',
  'heal.txt': (input, options) => vorn.heal(input, options),
};

for (const [file, call] of Object.entries(CALLS)) {
  for (const c of readCases(path.join(DIR, file))) {
    const m = /^(.*?)\s*(\{.*\})$/.exec(c.header);
    const options = { dialect: GFM, ...(m ? JSON.parse(m[2]) : {}) };
    const where = `tests/fixtures/footnotes/${file}:${c.line}`;
    test(`${where}: ${m ? m[1] : c.header}`, () => {
      // A heal case's input and output have no final line feed of their own.
      const input = file === 'heal.txt' ? c.input.slice(0, -1) : c.input;
      const expected = file === 'heal.txt' ? c.expected.slice(0, -1) : c.expected;
      assert.equal(call(input, options), expected);
      // Healed text heals to itself.
      if (file === 'heal.txt') assert.equal(call(expected, options), expected);
    });
  }
}

test('metadata lists no heading of a footnote, and a reference is no part of a heading', () => {
  const doc = '# Title[^n]\n\nx\n\n[^n]: note\n\n    ## Inside\n';
  const meta = JSON.parse(vorn.renderToMeta(doc, { dialect: GFM, headingIds: true }));
  assert.deepEqual(meta.headings, [{ level: 1, text: 'Title', id: 'title' }]);
  // The same id as the HTML renderer gives the heading.
  assert.match(vorn.renderToHtml(doc, { dialect: GFM, headingIds: true }), /^<h1 id="title">/);
});
