// renderToMarkdown read back: over every CommonMark example and every render
// fixture, the output must render to the same HTML as the input and must be
// a fixed point of renderToMarkdown. The renderer does not escape text and
// drops raw HTML, front matter and attributes, so some inputs cannot hold;
// they are listed below by construct, and any other failure fails the test.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vorn = require('../..');
const { readCases } = require('./support/fixture_cases.js');
const spec = require('commonmark-spec');

// Example numbers (commonmark-spec 0.31.2) whose meaning cannot survive.
const LOSSY_MEANING = {
  'raw HTML dropped': [31, 148, 149, 150, 151, 152, 153, 154, 155, 156, 157, 158, 159, 160, 161, 162, 163, 164,
    165, 166, 167, 168, 169, 170, 171, 172, 173, 174, 175, 176, 177, 178, 179, 180, 181, 182, 183, 184, 185, 186,
    187, 188, 189, 190, 191, 308, 309, 344, 476, 477, 491, 494, 524, 536, 613, 614, 615, 616, 617, 623, 625, 626,
    627, 628, 629, 630, 631, 642, 643],
  'text not escaped (backslash escapes and references written as the character)': [12, 14, 15, 21, 26, 37, 38,
    39, 40, 41, 65, 66, 76, 194, 201, 437, 440, 470, 475, 493, 515, 529, 550, 593, 606],
  'continuation line that reads as block syntax when written back': [49, 70, 87, 93, 106, 238, 312],
  'setext heading over several lines (written as ATX)': [81, 82, 95],
  'literal backticks beside a code span': [349],
  'wiki link written as an inline link': [548, 559, 590],
};

// Examples that render the same but are not a fixed point.
const LOSSY_FIXED_POINT = {
  'raw HTML dropped on the second pass (underline written as <u>)': [357, 364, 373, 376, 377, 382, 389, 390, 399,
    402, 403, 406, 407, 408, 424, 425, 426, 449, 450, 452, 453, 454, 455, 456, 457, 458, 459, 461, 462, 463, 465,
    468, 470, 475, 479],
  'raw HTML dropped': [148, 613, 614, 615, 616, 617, 623, 625, 627, 628, 629, 630, 631, 642, 643, 524, 536],
  'text not escaped': [12, 14, 15, 38, 40, 76, 201, 493, 550],
  'continuation line that reads as block syntax when written back': [49, 70, 87, 93, 106, 238],
  'setext heading over several lines (written as ATX)': [81, 82, 95],
};

// Fixture cases (by header) that cannot hold, with the reason.
const LOSSY_FIXTURES = {
  'strikethrough, underline, emphasis and math': 'underline written as <u>, dropped on the second pass',
  'wiki links with and without a label': 'wiki link written as an inline link',
  'component with label, attribute block and props': 'attributes and props not written; tag read back as HTML',
  'template inside a component': 'templates not written',
  'bracketed span, attributes after emphasis, inline component': 'attributes not written',
  'raw HTML inline and as a block': 'raw HTML dropped',
  "a bare link's destination is its text as it stands, \"&amp;\" included; an entity at its end is left out":
    'entities written decoded: the one after a bare link joins the link, and the autolink form reads "&amp;" as an entity',
};

function flatten(table) {
  return new Set(Object.values(table).flat());
}

function check(markdown) {
  const md = vorn.renderToMarkdown(markdown);
  return {
    meaning: vorn.renderToHtml(md) === vorn.renderToHtml(markdown),
    fixed: vorn.renderToMarkdown(md) === md,
    md,
  };
}

test('CommonMark examples read back the same', () => {
  const lossyMeaning = flatten(LOSSY_MEANING);
  const lossyFixed = flatten(LOSSY_FIXED_POINT);
  let meaning = 0;
  let fixed = 0;
  const unexpected = [];
  for (const t of spec.tests) {
    const r = check(t.markdown);
    if (r.meaning) meaning++;
    else if (!lossyMeaning.has(t.number)) unexpected.push(`#${t.number} meaning: ${JSON.stringify(r.md)}`);
    if (r.fixed) fixed++;
    else if (!lossyFixed.has(t.number)) unexpected.push(`#${t.number} fixed point: ${JSON.stringify(r.md)}`);
  }
  const n = spec.tests.length;
  console.log(`# CommonMark examples: same HTML ${meaning}/${n}, fixed point ${fixed}/${n}`);
  assert.deepEqual(unexpected, []);
});

function fixtureCases() {
  const dir = path.join(__dirname, '..', 'fixtures', 'render');
  const cases = [];
  for (const f of fs.readdirSync(dir).filter((n) => n.endsWith('.txt')).sort()) {
    for (const c of readCases(path.join(dir, f))) {
      const header = c.header.replace(/\s*\[[A-Z_|]+\]$/, '');
      const input = c.input.replace(/→/g, '\t').replace(/␀/g, '\0');
      cases.push({ header: `${f}: ${header}`, name: header, input });
    }
  }
  return cases;
}

test('render fixtures read back the same', () => {
  const cases = fixtureCases();
  let meaning = 0;
  let fixed = 0;
  const unexpected = [];
  for (const c of cases) {
    const r = check(c.input);
    if (r.meaning) meaning++;
    if (r.fixed) fixed++;
    if ((!r.meaning || !r.fixed) && !(c.name in LOSSY_FIXTURES)) unexpected.push(`${c.header}: ${JSON.stringify(r.md)}`);
  }
  console.log(`# fixtures: same HTML ${meaning}/${cases.length}, fixed point ${fixed}/${cases.length}`);
  assert.deepEqual(unexpected, []);
});

test('decided points read back: fence and code span lengths, ordered task items, nesting', () => {
  const cases = [
    ['````\n```\n````\n', '````\n```\n````\n'],
    ['~~~~\n~~~~~x\n~~~~\n', '~~~~~~\n~~~~~x\n~~~~~~\n'],
    ['```a\n```\n', '```a\n```\n'],
    ['~~~a`b\n~~~\n', '~~~a`b\n~~~\n'],
    ['``a`b``\n', '``a`b``\n'],
    ['`` `a ``\n', '`` `a ``\n'],
    ['1. [ ] a\n2. b\n', '1. [ ] a\n2. b\n'],
    ['1. a\n   1. b\n2. c\n', '1. a\n   1. b\n2. c\n'],
    ['0. a\n1. b\n', '0. a\n1. b\n'],
    ['- a\n  - b\n- c\n', '- a\n  - b\n- c\n'],
    ['- a\n\n* b\n', '- a\n\n* b\n'],
    ['> a\n>\n> b\n', '> a\n>\n> b\n'],
    ['>\n', '>\n'],
    ['- > q\n  > r\n', '- > q\n  > r\n'],
    ['<https://x.org/a.>\n', '<https://x.org/a.>\n'],
  ];
  for (const [input, expected] of cases) {
    assert.equal(vorn.renderToMarkdown(input), expected, JSON.stringify(input));
    assert.equal(vorn.renderToHtml(expected), vorn.renderToHtml(input), JSON.stringify(input));
  }
});
