// Differential CommonMark test: named cases for the faults the random runs
// found (tests/fixtures/differential/cases.txt, checked in the CommonMark
// dialect and in the module's default one), then a fixed-seed run of random
// documents against commonmark.js that fails on any divergence not explained
// in tests/fixtures/differential/known.json.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const diff = require('./differential.js');
const { readCases } = require('./support/fixture_cases.js');

const CASES = path.join(__dirname, '..', 'fixtures', 'differential', 'cases.txt');

// Fixture format of tests/fixtures/render: a header line, the input, ".", the
// expected HTML (compared after the differential normalisation), ".". A header ending in "[commonmark]" or "[module]" holds for
// that dialect only; any other case holds for both. "→" stands for a tab.
function parseCases(file) {
  const untab = (s) => s.replace(/\u2192/g, '\t');
  return readCases(file).map(({ line, header, input, expected }) => {
    const m = /^(.*?)\s*\[(commonmark|module)\]$/.exec(header);
    return { line, name: m ? m[1] : header, dialects: m ? [m[2]] : ['commonmark', 'module'], input: untab(input), html: untab(expected) };
  });
}

test('named CommonMark cases, in both dialects', () => {
  const cases = parseCases(CASES);
  assert.ok(cases.length > 0);
  const failures = [];
  for (const dialect of ['commonmark', 'module']) {
    const mine = cases.filter((c) => c.dialects.includes(dialect));
    const out = diff.renderVorn(mine.map((c) => c.input), dialect === 'module' ? 'module' : 0);
    mine.forEach((c, k) => {
      if (diff.normalise(out[k]) !== diff.normalise(c.html))
        failures.push(`${CASES}:${c.line}: ${c.name} [${dialect}]\n  got:  ${JSON.stringify(out[k])}\n  want: ${JSON.stringify(c.html)}`);
    });
  }
  assert.equal(failures.length, 0, failures.join('\n'));
});

test('random documents agree with commonmark.js, apart from the explained differences', () => {
  const result = diff.run({ seed: 1, count: 2000 });
  console.log(diff.report(result, true));
  assert.equal(result.documents, 2000);
  assert.equal(result.unexplained.length, 0, 'unexplained divergences (minimised inputs above)');
});
