// The table of contents in plain-text and terminal output: a paragraph of
// only "[[toc]]" with toc on becomes a list of the headings' texts.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const vorn = require('../..');

const DOC = '# Title\n\n[[toc]]\n\n## Intro *x*\n\n### Deep &amp; more\n\n#### Too deep\n\n## Second\n\n# Top\n';
const BODY = 'Intro x\n\nDeep & more\n\nToo deep\n\nSecond\n\nTop\n';

test('plain text: the headings before and after the paragraph, nested by level', () => {
  const rows = [
    ['levels 1 to 3 by default', DOC, {},
      'Title\n\n- Title\n  - Intro x\n    - Deep & more\n  - Second\n- Top\n\n' + BODY],
    ['tocLevels 1', DOC, { tocLevels: 1 }, 'Title\n\n- Title\n- Top\n\n' + BODY],
    ['tocLevels 6', DOC, { tocLevels: 6 },
      'Title\n\n- Title\n  - Intro x\n    - Deep & more\n      - Too deep\n  - Second\n- Top\n\n' + BODY],
    ['a skipped level nests one step', '[[toc]]\n\n# A\n\n###### F\n\n## B\n', { tocLevels: 6 },
      '- A\n  - F\n  - B\n\nA\n\nF\n\nB\n'],
    ['a shallower heading after a deeper first one', '[[toc]]\n\n### C\n\n# A\n', {}, '- C\n- A\n\nC\n\nA\n'],
    ['emphasis, code, links, entities and breaks as their text',
      '# *a* `b` [c](/u) ![d](i.png) &amp; <b>e</b>\n\nf\\\ng\n===\n\n[[toc]]\n', {},
      'a b c d & e\n\nf\ng\n\n- a b c d & e\n- f g\n'],
    ['no headings: the paragraph is gone', 'x\n\n[[toc]]\n\ny\n', {}, 'x\n\ny\n'],
    ['inside a longer paragraph it stays a wiki link', 'a [[toc]] b\n\n# H\n', {}, 'a toc b\n\nH\n'],
    ['not a wiki link showing other text', '[[toc|contents]]\n\n# H\n', {}, 'contents\n\nH\n'],
    ['without wiki links, the text itself', '[[toc]]\n\n# H\n', { dialect: 'commonmark' }, '- H\n\nH\n'],
    ['in a quote, and each paragraph', '[[toc]]\n\n# H\n\n> [[toc]]\n', {}, '- H\n\nH\n\n> - H\n'],
    ['a tight list item holds no paragraph', '- [[toc]]\n\n# H\n', {}, '- toc\n\nH\n'],
    ['wrapped at the width like any list', '[[toc]]\n\n# A heading of many words\n', { width: 12 },
      '- A heading\n  of many\n  words\n\n# A heading\nof many\nwords\n'],
    ['smart punctuation as in the heading', '[[toc]]\n\n# "a" -- b\'s\n', { smartPunctuation: true },
      '- \u201ca\u201d \u2013 b\u2019s\n\n\u201ca\u201d \u2013 b\u2019s\n'],
    ['healed input', '[[toc]]\n\n# *H', { heal: true }, '- H\n\nH\n'],
    ['front matter is no heading', '---\nt: 1\n---\n[[toc]]\n\n# H\n', {}, '- H\n\nH\n'],
    ['without front matter the same lines are a heading', '---\nt: 1\n---\n[[toc]]\n\n# H\n', { dialect: 'gfm' },
      '---\n\nt: 1\n\n- t: 1\n- H\n\nH\n'],
  ];
  for (const [name, md, options, want] of rows)
    assert.equal(vorn.renderToText(md, { toc: true, ...options }), want, name);
});

test('a level between a list and its parent joins that list, in HTML too', () => {
  const md = '[[toc]]\n\n# A\n\n###### F\n\n## B\n\n# C\n';
  assert.equal(vorn.renderToText(md, { toc: true, tocLevels: 6 }), '- A\n  - F\n  - B\n- C\n\nA\n\nF\n\nB\n\nC\n');
  assert.match(vorn.renderToHtml(md, { toc: true, tocLevels: 6 }), new RegExp('^' + [
    '<ul class="toc">', '<li><a href="#a">A</a>', '<ul>', '<li><a href="#f">F</a></li>',
    '<li><a href="#b">B</a></li>', '</ul>', '</li>', '<li><a href="#c">C</a></li>', '</ul>', ''].join('\n')));
});

test('terminal: the renderer\'s own bullets, plain heading text', () => {
  const rows = [
    ['plain', { plain: true }, 'Title\n\n* Title\n  * Intro x\n    * Deep & more\n  * Second\n* Top\n\n' + BODY],
    ['styled bullets, no heading styles in the items', {},
      /^\x1b\[1;35mTitle\x1b\[0m\n\n\x1b\[2m\* \x1b\[22mTitle\n {2}\x1b\[2m\* \x1b\[22mIntro x\n {4}\x1b\[2m\* \x1b\[22mDeep & more\n {2}\x1b\[2m\* \x1b\[22mSecond\n\x1b\[2m\* \x1b\[22mTop\n\n\x1b\[1;35mIntro \x1b\[3mx/],
  ];
  for (const [name, options, want] of rows) {
    const got = vorn.renderToAnsi(DOC, { toc: true, ...options });
    if (typeof want === 'string') assert.equal(got, want, name);
    else assert.match(got, want, name);
  }
  // Control characters in a heading stay harmless in its item.
  assert.equal(vorn.renderToAnsi('[[toc]]\n\n# a\x1b[31mb\n', { toc: true, plain: true }), '* a\uFFFD[31mb\n\na\uFFFD[31mb\n');
  // Code-block offsets still point at the code after the list.
  const buf = vorn.renderToAnsiMeta('[[toc]]\n\n# A\n\n```\nlet x;\n```\n', { toc: true, plain: true });
  const nul = buf.indexOf(0);
  const records = JSON.parse(buf.subarray(nul + 1));
  assert.equal(records.length, 1);
  assert.match(buf.subarray(records[0].s, records[0].e).toString(), /let x;/);
});

test('off, or with no "[[toc]]" in the text, the output is as it always was', () => {
  const docs = [DOC, 'a [[toc]] b\n\n# H\n', '# A\n\n- b\n\n> c\n', '[[toc]]\n'];
  for (const md of docs) {
    for (const [render, extra] of [[vorn.renderToText, {}], [vorn.renderToText, { width: 20 }],
      [vorn.renderToAnsi, {}], [vorn.renderToAnsi, { plain: true, width: 20 }]]) {
      const off = render(md, extra);
      assert.equal(render(md, { ...extra, toc: false }), off, md);
      if (!md.includes('[[toc]]')) assert.equal(render(md, { ...extra, toc: true }), off, md);
    }
  }
  assert.equal(vorn.renderToText('[[toc]]\n\n# H\n'), 'toc\n\nH\n');
});

test('options: tocLevels is checked, and streams refuse the contents', () => {
  assert.throws(() => vorn.renderToText('x', { toc: true, tocLevels: 0 }), /option "tocLevels" must be a heading level from 1 to 6/);
  assert.throws(() => vorn.renderToAnsi('x', { toc: true, tocLevels: 7 }), /option "tocLevels" must be a heading level from 1 to 6/);
  for (const format of ['text', 'ansi']) {
    assert.throws(() => vorn.createStream(format, { toc: true }), { code: 'VORN_STREAM_FLAGS' }, format);
    assert.throws(() => vorn.createStream(format, { tocLevels: 2 }), { code: 'VORN_STREAM_FLAGS' }, format);
  }
});
