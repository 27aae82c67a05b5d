// GitHub Flavored Markdown conformance: every example of the GFM text
// (tests/fixtures/gfm-spec-0.29.json) through the module's "gfm" dialect.
// Every extension example must pass; the other examples may differ only as
// tests/fixtures/gfm-spec-differences.json lists and explains, and each
// listed example must still differ (a mended one leaves the list).
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');

const FIXTURES = path.join(__dirname, '..', 'fixtures');
const examples = require(path.join(FIXTURES, 'gfm-spec-0.29.json'));
const differences = require(path.join(FIXTURES, 'gfm-spec-differences.json'));

const BLOCK_TAGS = 'li|ul|ol|blockquote|p|h[1-6]|hr|pre|table|thead|tbody|tr|th|td';
const BEFORE_TAG = new RegExp(`\\s*\\n\\s*(</?(?:${BLOCK_TAGS})\\b[^>]*>)`, 'g');
const AFTER_TAG = new RegExp(`(</?(?:${BLOCK_TAGS})\\b[^>]*>)\\s*\\n\\s*`, 'g');

// As for the CommonMark examples, plus one form for a task box: GitHub's
// <li><input checked="" disabled="" type="checkbox"> and this system's
// classed <li class="task-list-item"><input type="checkbox" ... disabled checked>
// carry the same state.
function normalise(html) {
  return html.replace(/\r\n?/g, '\n')
    .replace(/<li class="task-list-item"><input type="checkbox" class="task-list-item-checkbox" disabled( checked)?> ?/g,
      (_, c) => `<li>[${c ? 'x' : ' '}]`)
    .replace(/<li><input (checked="" )?disabled="" type="checkbox"> ?/g, (_, c) => `<li>[${c ? 'x' : ' '}]`)
    .replace(/\s*\/>/g, '>').replace(BEFORE_TAG, '$1').replace(AFTER_TAG, '$1').trim();
}

const untab = (s) => s.replace(/\u2192/g, '\t');

function failing() {
  const { renderToHtml } = require('../..');
  return examples.filter((ex) =>
    normalise(renderToHtml(untab(ex.markdown), { dialect: 'gfm' })) !== normalise(untab(ex.html)));
}

test('the GFM examples: every extension example passes, the rest as listed', () => {
  const failed = failing();
  const listed = new Map();
  for (const d of differences) for (const n of d.examples) listed.set(n, d.name);
  const ext = failed.filter((ex) => ex.extension).map((ex) => `${ex.example} (${ex.section})`);
  assert.deepStrictEqual(ext, [], 'extension examples that fail');
  const unexplained = failed.filter((ex) => !listed.has(ex.example)).map((ex) => ex.example);
  assert.deepStrictEqual(unexplained, [], 'examples that differ without an explanation');
  const stale = [...listed.keys()].filter((n) => !failed.some((ex) => ex.example === n));
  assert.deepStrictEqual(stale, [], 'listed examples that no longer differ');
  assert.ok(examples.some((ex) => ex.extension), 'the copy holds the extension examples');
});
