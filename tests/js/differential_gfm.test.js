// Differential GFM test: named cases for the faults the random runs and
// real documents showed (tests/fixtures/differential/cases_gfm.txt, in the
// gfm dialect), then a fixed-seed run of generated GitHub-style documents
// through the gfm dialect against cmark-gfm and micromark with its GFM
// extension. Where the two references agree, any divergence not explained
// in tests/fixtures/differential/known_gfm.json fails the test.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const diff = require('./differential_gfm.js');
const { normalise } = require('./differential.js');
const { readCases } = require('./support/fixture_cases.js');

const CASES = path.join(__dirname, '..', 'fixtures', 'differential', 'cases_gfm.txt');

test('named GFM cases in the gfm dialect', () => {
  const { renderToHtml } = require('../..');
  const cases = readCases(CASES);
  assert.ok(cases.length > 0);
  const failures = [];
  for (const c of cases) {
    const got = renderToHtml(c.input, { dialect: 'gfm' });
    if (normalise(got) !== normalise(c.expected))
      failures.push(`${CASES}:${c.line}: ${c.header}\n  got:  ${JSON.stringify(got)}\n  want: ${JSON.stringify(c.expected)}`);
  }
  assert.equal(failures.length, 0, failures.join('\n'));
});

test('generated GitHub-style documents agree with cmark-gfm and micromark-gfm, apart from the explained differences',
  { skip: !diff.cmarkGfmAvailable() && 'cmark-gfm is not installed (Debian: apt-get install cmark-gfm)' },
  async () => {
    await diff.loadReferences();
    const result = diff.run({ seed: 1, count: 400 });
    console.log(diff.report(result, true));
    assert.equal(result.documents, 400);
    assert.ok(result.agreeing > 0, 'the references agree on some documents');
    assert.equal(result.unexplained.length, 0, 'unexplained divergences (minimised inputs above)');
  });
