// The HTML table of contents: a paragraph of only "[[toc]]" with toc on.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const vorn = require('../..');

const DOC = '# Title\n\n[[toc]]\n\n## Intro *x*\n\n### Deep &amp; more\n\n#### Too deep\n\n## Second\n\n# Top\n';

test('the contents nests the headings of levels 1 to 3 and links to their ids', () => {
  assert.equal(vorn.renderToHtml(DOC, { toc: true }), [
    '<h1 id="title">Title</h1>',
    '<ul class="toc">',
    '<li><a href="#title">Title</a>', '<ul>',
    '<li><a href="#intro-x">Intro x</a>', '<ul>',
    '<li><a href="#deep--more">Deep &amp; more</a></li>',
    '</ul>', '</li>',
    '<li><a href="#second">Second</a></li>',
    '</ul>', '</li>',
    '<li><a href="#top">Top</a></li>',
    '</ul>',
    '<h2 id="intro-x">Intro <em>x</em></h2>', '<h3 id="deep--more">Deep &amp; more</h3>',
    '<h4 id="too-deep">Too deep</h4>', '<h2 id="second">Second</h2>', '<h1 id="top">Top</h1>', '',
  ].join('\n'));
});

test('tocLevels, dialects, prefixes and where "[[toc]]" counts', () => {
  const two = vorn.renderToHtml(DOC, { toc: true, tocLevels: 2, dialect: 'gfm' });
  assert.doesNotMatch(two, /href="#deep--more"/);
  assert.match(two, /<li><a href="#intro-x">Intro x<\/a><\/li>\n<li><a href="#second">/);
  const one = vorn.renderToHtml('[[toc]]\n\n## B\n\n# A\n', { toc: true, tocLevels: 1, headingIdPrefix: 'h-' });
  assert.match(one, /^<ul class="toc">\n<li><a href="#h-a">A<\/a><\/li>\n<\/ul>\n/);
  // Only a paragraph of nothing but "[[toc]]" is replaced; each one is.
  const rows = [
    ['a [[toc]] b\n\n# H\n', /<p>a <x-wikilink data-target="toc">toc<\/x-wikilink> b<\/p>/],
    ['[[toc]]\n\n# H\n\n> [[toc]]\n', /^<ul class="toc">\n<li><a href="#h">H<\/a><\/li>\n<\/ul>\n<h1 id="h">H<\/h1>\n<blockquote>\n<ul class="toc">/],
    ['[[TOC]]\n\n# H\n', /<p><x-wikilink data-target="TOC">TOC<\/x-wikilink><\/p>/],
  ];
  for (const [md, re] of rows) assert.match(vorn.renderToHtml(md, { toc: true }), re, md);
  // Off, "[[toc]]" is the wiki link it always was.
  assert.equal(vorn.renderToHtml('[[toc]]\n'), '<p><x-wikilink data-target="toc">toc</x-wikilink></p>\n');
  assert.throws(() => vorn.renderToHtml('x', { tocLevels: 7 }), /option "tocLevels" must be a heading level from 1 to 6/);
});

test('code-block offsets after a contents still point at the code', () => {
  const buf = vorn.renderToHtmlMeta('[[toc]]\n\n# A\n\n```js\nlet x;\n```\n\n[[toc]]\n\n```\ny\n```\n', { toc: true });
  const nul = buf.indexOf(0);
  const records = JSON.parse(buf.subarray(nul + 1));
  assert.deepEqual(records.map((r) => buf.subarray(r.s, r.e).toString()), ['let x;\n', 'y\n']);
  const doc = vorn.renderToHtml('[[toc]]\n\n# A\n', { toc: true, fullDocument: true });
  assert.match(doc, /<body>\n<ul class="toc">\n<li><a href="#a">A<\/a><\/li>\n<\/ul>\n<h1 id="a">A<\/h1>\n<\/body>/);
});
