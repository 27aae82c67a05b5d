// Smart punctuation: cmark's cases, where it does not apply, every output
// format, and that it changes nothing but the punctuation it stands for.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const spec = require('commonmark-spec');
const vorn = require('../..');
const { readCases } = require('./support/fixture_cases.js');

const SMART = { smartPunctuation: true };
const CMARK = path.join(__dirname, '..', 'fixtures', 'smart', 'cmark_cases.txt');

for (const c of readCases(CMARK)) {
  test(`cmark_cases.txt:${c.line}: ${c.header}`, () => {
    assert.equal(vorn.renderToHtml(c.input, { ...SMART, dialect: 'commonmark' }), c.expected);
  });
}

test('text that is not ordinary prose keeps its punctuation', () => {
  const rows = [
    ['code span', '`it\'s -- "x"...`', '<p><code>it\'s -- &quot;x&quot;...</code></p>\n'],
    ['fenced code', '```\na -- "b"\n```', '<pre><code>a -- &quot;b&quot;\n</code></pre>\n'],
    ['indented code', '    x -- "y"', '<pre><code>x -- &quot;y&quot;\n</code></pre>\n'],
    ['HTML block', '<div>\n"raw" --\n</div>', '<div>\n"raw" --\n</div>\n'],
    ['inline HTML attribute', '<span title="a--b">"x"</span>', '<p><span title="a--b">“x”</span></p>\n'],
    ['autolink', '<https://a.example/--...>', '<p><a href="https://a.example/--...">https://a.example/--...</a></p>\n'],
    ['e-mail autolink', '<a--b@x.example>', '<p><a href="mailto:a--b@x.example">a--b@x.example</a></p>\n'],
    ['link destination and title', '[it\'s](/u--v "t--t")', '<p><a href="/u--v" title="t--t">it’s</a></p>\n'],
    ['attribute block', '*a*{title="x--y"}', '<p><em title="x--y">a</em></p>\n'],
    ['math', '$a--b$', '<p><x-equation>a--b</x-equation></p>\n'],
    ['escapes', '\\"a\\" \\-- \\...', '<p>&quot;a&quot; -- ...</p>\n'],
    ['entities', '&quot;a&quot; &#39;', '<p>&quot;a&quot; \'</p>\n'],
    ['front matter', '---\nt: "a--b"\n---\n"x"', '<p>“x”</p>\n'],
  ];
  for (const [name, md, html] of rows) assert.equal(vorn.renderToHtml(md, SMART), html, name);
  const doc = vorn.renderToHtml('---\ntitle: "a--b"\n---\n', { ...SMART, fullDocument: true });
  assert.match(doc, /<title>a--b<\/title>/);
});

test('quotes pair within a block, across inline markup, and not across blocks', () => {
  const rows = [
    ['\'tis \'jolly\' "x', '<p>’tis ‘jolly’ “x</p>\n'],
    ['*\'a* b\'', '<p><em>‘a</em> b’</p>\n'],
    ['\'a "b\' c"', '<p>‘a “b’ c”</p>\n'],
    ['\'a\n\nb\'', '<p>’a</p>\n<p>b’</p>\n'],
    ['| \'a\' | it\'s |\n|---|---|', '<table>\n<thead>\n<tr>\n<th>‘a’</th>\n<th>it’s</th>\n</tr>\n</thead>\n</table>\n'],
    ['![\'alt\'](i.png)', '<p><img src="i.png" alt="‘alt’"></p>\n'],
  ];
  for (const [md, html] of rows) assert.equal(vorn.renderToHtml(md, SMART), html, md);
});

test('every output format gets the same punctuation', () => {
  const md = '# "Q" -- it\'s...\n';
  assert.equal(vorn.renderToText(md, SMART), '“Q” – it’s…\n');
  assert.equal(vorn.renderToAnsi(md, { ...SMART, plain: true }), '“Q” – it’s…\n');
  assert.equal(vorn.renderToMarkdown(md, SMART), '# “Q” – it’s…\n');
  assert.deepEqual(JSON.parse(vorn.renderToAST(md, SMART)).nodes, [['h1', {}, '“Q” – it’s…']]);
  assert.equal(JSON.parse(vorn.renderToMeta(md, SMART)).headings[0].text, '“Q” – it’s…');
  assert.equal(JSON.parse(vorn.renderToMeta(md, { ...SMART, headingIds: true })).headings[0].id, 'q--its');
  assert.equal(vorn.renderToHtml(md), '<h1>&quot;Q&quot; -- it\'s...</h1>\n');
});

// Maps the glyphs back to what they stand for, as HTML escapes them.
function unsmart(html) {
  return html.replace(/[“”]/g, '&quot;').replace(/[‘’]/g, '\'').replace(/—/g, '---').replace(/–/g, '--')
    .replace(/…/g, '...');
}

test('on every CommonMark example it changes nothing but the punctuation', () => {
  const glyphs = /[“”‘’—–…]/;
  for (const t of spec.tests) {
    if (glyphs.test(t.markdown)) continue;
    for (const dialect of ['commonmark', 'default']) {
      const plain = vorn.renderToHtml(t.markdown, { dialect });
      const smart = vorn.renderToHtml(t.markdown, { dialect, ...SMART });
      assert.equal(unsmart(smart), plain, `example ${t.number} (${dialect})`);
    }
    for (const fn of ['renderToAST', 'renderToText', 'renderToMarkdown', 'renderToAnsi', 'renderToMeta'])
      assert.doesNotThrow(() => vorn[fn](t.markdown, SMART), `${fn} example ${t.number}`);
  }
});
