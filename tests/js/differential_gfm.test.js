// Differential GFM test: a fixed-seed run of generated GitHub-style
// documents through the gfm dialect against cmark-gfm and micromark with its
// GFM extension. Where the two references agree, any divergence not
// explained in tests/fixtures/differential/known_gfm.json fails the test.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const diff = require('./differential_gfm.js');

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
