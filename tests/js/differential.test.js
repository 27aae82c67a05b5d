// Differential CommonMark test: named cases for the faults the random runs
// found (tests/fixtures/differential/cases.txt, checked in the CommonMark
// dialect and in the module's default one), then a fixed-seed run of random
// documents against commonmark.js that fails on any divergence not explained
// in tests/fixtures/differential/known.json.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const diff = require('./differential.js');

const CASES = path.join(__dirname, '..', 'fixtures', 'differential', 'cases.txt');

// Fixture format of tests/fixtures/render: a header line, the input, ".", the
// expected HTML (compared after the differential normalisation), ".". A header ending in "[commonmark]" or "[module]" holds for
// that dialect only; any other case holds for both. "→" stands for a tab.
function parseCases(file) {
  const lines = fs.readFileSync(file, 'utf8').split('\n');
  const cases = [];
  let i = 0;
  while (i < lines.length) {
    if (lines[i].trim() === '') {
      i++;
      continue;
    }
    const line = i + 1;
    const header = lines[i++];
    const take = () => {
      const body = [];
      while (i < lines.length && lines[i] !== '.') body.push(lines[i++]);
      if (i >= lines.length) throw new Error(`${file}:${line}: unterminated case`);
      i++;
      return body.length ? body.join('\n').replace(/\u2192/g, '\t') + '\n' : '';
    };
    const input = take();
    const html = take();
    const m = /^(.*?)\s*\[(commonmark|module)\]$/.exec(header);
    cases.push({ line, name: m ? m[1] : header, dialects: m ? [m[2]] : ['commonmark', 'module'], input, html });
  }
  return cases;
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
