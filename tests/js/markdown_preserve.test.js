// renderToMarkdown with preserve read back: over every CommonMark example,
// every render fixture, the GFM examples, the differential generator's
// documents and the real documents on the machine, the output must render
// to the same HTML as the input and be a fixed point of itself. Cases that
// cannot hold are listed by reason; any other failure fails the test.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vorn = require('../..');
const spec = require('commonmark-spec');
const diff = require('./differential.js');
const { readCases } = require('./support/fixture_cases.js');

const GFM = path.join(__dirname, '..', 'fixtures', 'gfm-spec-0.29.json');

function check(markdown, dialect) {
  const options = dialect ? { preserve: true, dialect } : { preserve: true };
  const md = vorn.renderToMarkdown(markdown, options);
  return {
    md,
    meaning: vorn.renderToHtml(md, { dialect }) === vorn.renderToHtml(markdown, { dialect }),
    fixed: vorn.renderToMarkdown(md, options) === md,
  };
}

// Runs a corpus of [name, markdown]: every case must keep its meaning
// (unless `known` names it, with its reason; at least `least` of them all
// must) and be a fixed point.
function corpus(label, cases, { known = {}, dialect, least = 0.995 } = {}) {
  let meaning = 0;
  const failures = [];
  for (const [name, markdown] of cases) {
    const r = check(markdown, dialect);
    if (r.meaning) meaning++;
    else if (!(name in known)) failures.push(`${name} meaning: ${JSON.stringify(markdown)} -> ${JSON.stringify(r.md)}`);
    if (!r.fixed) failures.push(`${name} fixed point: ${JSON.stringify(r.md)}`);
  }
  console.log(`# ${label}: same HTML ${meaning}/${cases.length}, fixed point ${cases.length - failures.length}/${cases.length}`);
  assert.ok(meaning >= least * cases.length, `${label}: ${meaning}/${cases.length} keep their meaning`);
  assert.deepEqual(failures, []);
}

test('CommonMark examples keep their meaning and are fixed points', () => {
  corpus('CommonMark examples', spec.tests.map((t) => [`#${t.number}`, t.markdown]));
});

test('GFM examples keep their meaning and are fixed points', () => {
  const examples = JSON.parse(fs.readFileSync(GFM, 'utf8'));
  corpus('GFM examples', examples.map((t) => [`#${t.example}`, t.markdown]));
});

test('render fixtures keep their meaning and are fixed points', () => {
  const dir = path.join(__dirname, '..', 'fixtures', 'render');
  const cases = [];
  for (const f of fs.readdirSync(dir).filter((n) => n.endsWith('.txt')).sort()) {
    for (const c of readCases(path.join(dir, f)))
      cases.push([`${f}:${c.line}`, c.input.replace(/→/g, '\t').replace(/␀/g, '\0')]);
  }
  corpus('render fixtures', cases);
});

// Why a generated document may not read back the same, each recognised in
// the document minimised to what still fails.
const GENERATED_REASONS = [
  ['a link reference definition opening a list item, its blank quote line indented four columns under the item: taken for text, it does not end the definitions, which are then not found',
    (m) => /(^|\n)[ >\t]*(([-+*]|\d{1,9}[.)])[ \t>]+)+\[[^\]\n]*\]:[^\n]*\n {4,}>/.test(m)],
  ['a link reference definition opening a list item behind a tab after its marker, with a lazy line after it: the item\'s width is read differently on a second pass',
    (m) => /(^|\n)[ >\t]*([-+*]|\d{1,9}[.)])\t\[[^\]\n]*\]:[^\n]*\n[ \t]/.test(m)],
  ['raw HTML opening with blanks and a tab on the line after an item whose marker line is empty: where the output puts it, the tab is four columns wide',
    (m) => /(^|\n)[ >\t\-+*\d.)]*([-+*]|\d{1,9}[.)])\n[ >]*\t\s*</.test(m)],
];

for (const dialect of ['default', 'commonmark']) {
  test(`generated documents keep their meaning and are fixed points (${dialect} dialect)`, () => {
    const count = 2000;
    const failing = (doc) => {
      const r = check(doc, dialect);
      return !r.meaning || !r.fixed;
    };
    const explained = new Map();
    const unexplained = [];
    let held = 0;
    for (let i = 0; i < count; i++) {
      const doc = diff.generate(1 * 1000003 + i);
      if (!failing(doc)) {
        held++;
        continue;
      }
      const minimal = diff.minimise(doc, (cands) => cands.map(failing));
      const reason = GENERATED_REASONS.find(([, match]) => match(minimal));
      if (reason) explained.set(reason[0], (explained.get(reason[0]) || 0) + 1);
      else unexplained.push(`${JSON.stringify(minimal)} -> ${JSON.stringify(check(minimal, dialect).md)}`);
    }
    console.log(`# generated (${dialect}): ${held}/${count} read back the same`);
    for (const [reason, n] of explained) console.log(`#   ${n}: ${reason}`);
    assert.deepEqual(unexplained, []);
    assert.ok(held >= 0.995 * count, `${held}/${count} read back the same`);
  });
}

// Footnotes (a flag of their own): references and definitions in their own
// syntax, the definitions at the end in the order the parser numbers them.
const FOOTNOTES = vorn.parserFlags.PARSE_FOOTNOTES | vorn.dialects.default;
const FOOTNOTE_REASONS = {};

test('footnote fixtures keep their meaning and are fixed points', () => {
  const dir = path.join(__dirname, '..', 'fixtures', 'footnotes');
  const cases = [];
  for (const f of fs.readdirSync(dir).filter((n) => n.endsWith('.txt')).sort()) {
    for (const c of readCases(path.join(dir, f))) cases.push([`${f}:${c.line}`, c.input.replace(/→/g, '\t')]);
  }
  corpus('footnote fixtures', cases, { known: FOOTNOTE_REASONS, dialect: FOOTNOTES, least: 0 });
});

test('real documents on the machine keep their meaning and are fixed points', (t) => {
  const dirs = ['/usr/share/doc/nodejs', '/usr/share/doc/nodejs/api'];
  const files = dirs.filter((d) => fs.existsSync(d))
    .flatMap((d) => fs.readdirSync(d).filter((f) => f.endsWith('.md')).map((f) => path.join(d, f)));
  if (!files.length) {
    t.skip('no Node documentation on this machine');
    return;
  }
  const failures = [];
  for (const f of files) {
    const r = check(fs.readFileSync(f, 'utf8'));
    if (!r.meaning || !r.fixed) failures.push(`${f}: ${r.meaning ? '' : 'meaning '}${r.fixed ? '' : 'fixed point'}`);
  }
  console.log(`# real documents: ${files.length - failures.length}/${files.length} read back the same`);
  assert.deepEqual(failures, []);
});

test('decided forms: what is kept as written and what is normalised', () => {
  // [input, expected output, dialect]
  const cases = [
    ['1\\. not a list\n\n\\*not em\\*\n\n\\# not heading\n', '1\\. not a list\n\n\\*not em\\*\n\n\\# not heading\n'],
    ['> \\[!TIP]\n> x\n', '> \\[!TIP]\n> x\n'],
    ['> [!TIP]\n> x\n', '> [!TIP]\n> x\n'],
    ['---  \ntitle: "x"\n\nlist: [1]\n-----\n# H\n', '---  \ntitle: "x"\n\nlist: [1]\n-----\n\n# H\n'],
    ['a  \nb\\\nc\n', 'a  \nb\\\nc\n'],
    // (also before a carriage return alone: a backslash before the spaces
    // then stays text)
    ['a  \rb\\\rc\n', 'a  \nb\\\nc\n'],
    ['\\  \rx\n', '\\  \nx\n'],
    ['&amp; &#42; &copy; \\&amp;\n', '&amp; &#42; &copy; \\&amp;\n'],
    ['<https://x.org> https://y.org www.z.org <a@b.co> c@d.co\n', '<https://x.org> https://y.org www.z.org <a@b.co> c@d.co\n'],
    ['Title\n=====\n\nSub\n---\n', '# Title\n\n## Sub\n'],
    ['two\nlines\n===\n', 'two\nlines\n===\n'],
    ['a #\n===\n', '# a \\#\n'],
    ['*a*{.x} `c`{.k} [s]{#i} [l](u){.y} ![i](p){w=1}\n', '*a*{.x} `c`{.k} [s]{#i} [l](u){.y} ![i](p){w=1}\n'],
    ['::card Title {a="1"}\n#one\nbody\n::\n', '::card Title {a="1"}\n\n#one\n\nbody\n::\n'],
    ['::c\n---\nk: v\n---\ntext\n::\n', '::c\n---\nk: v\n---\n\ntext\n::\n'],
    ['- ::c\n\n- d\n', '- ::c\n  ::\n\n- d\n'],
    ['::c\n<div>\n::\n', '::c\n\n<div>\n::\n\n::\n'],
    [':badge[New]{color=red} :my-tag :x{a=1} :x[]\n', ':badge[New]{color=red} :my-tag :x{a=1} :x[]\n'],
    ['[[Page]] [[Page|label *em*]]\n', '[[Page]] [[Page|label *em*]]\n'],
    ['<div>\nx\n</div>\n\na <b>c</b> <!-- d -->\n', '<div>\nx\n</div>\n\na <b>c</b> <!-- d -->\n'],
    ['Foo\n    ***\nbar\n    # x\n', 'Foo\n    ***\nbar\n    # x\n'],
    ['> a\nb\n===\n', '> a\n> b\n>     ===\n'],
    ['a\n    - b\n', 'a\n    - b\n'],
    ['`a` and ``b`c`` \\` x`\n', '`a` and ``b`c`` \\` x\\`\n'],
    ['$x^2$ and $$y$$\n', '$x^2$ and $$y$$\n'],
    ['[a](<b c> "t \\"q\\"") [d](</e>) [f](g\\)h)\n', '[a](<b c> "t \\"q\\"") [d](/e) [f](<g)h>)\n'],
    ['| a | `x\\|y` |\n|---|:-:|\n| \\| | b |\n', '| a | `x\\|y` |\n| --- | :---: |\n| \\| | b |\n'],
    ['x\n<http://a.b c\n', 'x\n    <http://a.b c\n'],
    ['_*a_* *_b*_\n', '_*a_* *_b*_\n', 'commonmark'],
    ['_a_ __b__\n', '_a_ __b__\n', 'commonmark'],
    ['~~~ ~x\ncode\n~~~\n', '~~~ ~x\ncode\n~~~\n'],
    ['- <pre>\n  x\n', '- <pre>\n  x\n'],
    // An item as wide as the source's (from its container's content, the
    // marker's indentation and a renumbered marker included; openers
    // before its first text skipped), so that indented HTML the source
    // kept out of it stays out.
    ['+\t*a*\n\n  <s>\n', '-   *a*\n\n  <s>\n'],
    [' + x\n  <!--\n', '-  x\n\n  <!--\n'],
    ['0)\n23) x\n   <div\n', '0. \n1.  x\n\n   <div\n'],
    ['>\t1. b\n>    <style\n', '> 1.   b\n>\n>    <style\n'],
    ['- a\n   - b\n    <div\n', '- a\n  -  b\n    <div\n'],
    // ... also when the item's first block has no text on the marker's
    // line (an empty quote, a fence, a heading, a list, indented code).
    ['-  >\n  <!--\n', '-  > \n\n  <!--\n'],
    ['1.  ~~~\n   <t>\n', '1.  ~~~\n    ~~~\n\n   <t>\n'],
    ['-\t#\n  <p\n', '-   #\n\n  <p\n'],
    [' + *\n  <!--\n', '-  - \n\n  <!--\n'],
    ['>>*  ~~~\n>>   <g>\n', '> > -  ~~~\n> >    ~~~\n> >\n> >   <g>\n'],
    [' *     o\n  <!--\n', '-  ```\n   o\n   ```\n\n  <!--\n'],
    // A quote ending in a tight item's text (or in a loose item inside a
    // tight one) gets an empty quote line, or the next line would continue
    // that text lazily.
    ['- > - x\n  >\n  q\n', '- > - x\n  >\n  q\n'],
    ['- 2. a\n\n     >x\n     >\n  q\n', '- 2. a\n\n     > x\n     >\n  q\n'],
    // A raw HTML line opening with a tab keeps it narrower than four
    // columns behind quote markers, where it would make code.
    ['>  > \t<p\n', '>  > \t<p\n'],
    ['> \t<s>\n', '> \t<s>\n'],
    ['  1)\n     \t<p\n', '1. \n   \t<p\n'],
    // NUL bytes and single tildes as written; a bare URL's trailing
    // backslash stays its own (it is no hard break there).
    ['a\0*b* ~c~ ~~d~~\n', 'a\0*b* ~c~ ~~d~~\n'],
    ['http://a.b\\\nc\n', 'http://a.b\\\nc\n'],
    // ... and the punctuation after it is no escape.
    ['http://z\\*\n', 'http://z\\*\n'],
    ['x \\\t\ny\n', 'x \\\\\ny\n'],
    // Reference links keep their form when their definitions are written:
    // those that open a paragraph and those that end the document.
    ['[a], [b][c], [d][], ![i] and [`e`][]\n\n[a]: /u\n[c]: /v "t"\n[d]: <w x>\n\n[i]: /i.png\n[`e`]: #e\n',
      '[a], [b][c], [d][], ![i] and [`e`][]\n\n[a]: /u\n[c]: /v "t"\n[d]: <w x>\n\n[i]: /i.png\n[`e`]: #e\n'],
    ['[x]: /u\n[y]:\n  /v\ntext [x] [y]\n', '[x]: /u\n[y]:\n/v\ntext [x] [y]\n'],
    ['> [q]: /q\n>     <dl> [q]\n', '> [q]: /q\n>     <dl> [q]\n'],
    // Definitions in a paragraph of their own mid-document stay where they
    // stood, at the top and in quotes; a label defined twice resolves to the
    // first.
    ['[m]\n\n[m]: /first\n\ntext\n\n[m]: /second\n', '[m]\n\n[m]: /first\n\ntext\n\n[m]: /second\n'],
    ['See [a] and [b][c].\n\n[a]: /u\n[c]: /v "t"\n\n## Next [a]\n\ntext\n',
      'See [a] and [b][c].\n\n[a]: /u\n[c]: /v "t"\n\n## Next [a]\n\ntext\n'],
    ['[a]: /u\n\n[b]: /v\n\n# H [a] [b]\n', '[a]: /u\n\n[b]: /v\n\n# H [a] [b]\n'],
    ['> [q] x\n>\n> [q]: /q\n\n> y\n', '> [q] x\n>\n> [q]: /q\n\n> y\n'],
    ['---\nk: v\n---\n\n[a]: /u\n\n[a]\n\n***\n', '---\nk: v\n---\n\n[a]: /u\n\n[a]\n\n***\n'],
    // Lines that only look like definitions (in code, in HTML running past
    // blank lines) stay what they were.
    ['```\n\n[a]: /u\n\n```\n\n[a]\n', '```\n\n[a]: /u\n\n```\n\n[a]\n'],
    ['<!--\n\n[a]: /u\n\n-->\n\n[a]\n', '<!--\n\n[a]: /u\n\n-->\n\n[a]\n'],
    ['    [a]: /u\n\n[a]\n', '```\n[a]: /u\n```\n\n[a]\n'],
    // Where the definitions cannot stand (before a list whose first block
    // is a heading), the ones a reference link uses go to the end.
    ['[y]: /u\n\n1. # a [y]\n', '1. # a [y]\n\n[y]: /u\n'],
    // Definitions that open a list item stay right after its marker (the
    // item's width read from them); their lines after the first that could
    // start a block there are indented, still continuing them.
    ['9. [x]: /u\n\n   a [x]\n', '9. [x]: /u\n\n   a [x]\n'],
    ['- a\n  * [b]: /u\n- [b]\n', '- a\n  - [b]: /u\n- [b]\n'],
    ['> 0. [b]: /u\n>\n>    x [b]\n', '> 0. [b]: /u\n>\n>    x [b]\n'],
    ['+\t[b]: /u\n<s> [b]\n', '- [b]: /u\n      <s> [b]\n'],
    ['- [x]: /u\n\n  ```\n  ```\n', '- [x]: /u\n\n  ```\n  ```\n'],
    ['9) [z]:\n       <!l>\n', '9. [z]:\n       <!l>\n'],
    ['[x]: /h\n-  [y]: /u\n\n[x] [y]\n', '[x]: /h\n\n-  [y]: /u\n\n[x] [y]\n'],
    // Footnotes in their own syntax, a definition as it was written where it
    // stood (in its containers; lazy lines and indented blocks with it);
    // a "[^label]:" line is no link definition then.
    ['a[^1] b[^x].\n\n[^1]: one\n    more\n\n    para\n[^x]: two\n', 'a[^1] b[^x].\n\n[^1]: one\n    more\n\n    para\n\n[^x]: two\n', FOOTNOTES],
    ['a[^x]\n\n[^x]: two\n\nb [^x]\n', 'a[^x]\n\n[^x]: two\n\nb [^x]\n', FOOTNOTES],
    ['a[^1]\n\n[^1]: - x\n    - y\n', 'a[^1]\n\n[^1]: - x\n    - y\n', FOOTNOTES],
    ['> a[^1]\n>\n> [^1]: in quote\n>     more\n', '> a[^1]\n>\n> [^1]: in quote\n>     more\n', FOOTNOTES],
    ['- item[^l]\n\n  [^l]: in an item\n', '- item[^l]\n\n  [^l]: in an item\n', FOOTNOTES],
    ['[link [^1]](/u) \\[^2]\n\n[^1]: n\n[^2]: m\n', '[link [^1]](/u) \\[^2]\n\n[^1]: n\n\n[^2]: m\n', FOOTNOTES],
    ['T[^1] m[^2].\n\n[^1]: one\n[^2]: two\n    more\n', 'T[^1] m[^2].\n\n[^1]: one\n\n[^2]: two\n    more\n', FOOTNOTES],
    // Where one cannot stand (right after text it would interrupt), or
    // where its lines cannot be told from the source alone (a line right
    // after its text that may continue it lazily), or after another of its
    // label that cannot stand, a note goes to the end, in the order of its
    // first reference.
    ['a[^1]\ntext\n[^1]: - x\n', 'a[^1]\ntext\n\n[^1]:\n    - x\n', FOOTNOTES],
    ['> a[^1]\n>\n> [^1]: in quote\nlazy\n', '> a[^1]\n\n[^1]: in quote\n    lazy\n', FOOTNOTES],
    ['[^a]: one\n+\n[^a]\n\n[^a]: two\n', '- \n\n[^a]\n\n[^a]: one\n', FOOTNOTES],
    // A label over several lines is a definition's too.
    ['a\n\n[foo\nbar]: /url\n\n[foo bar] b\n', 'a\n\n[foo\nbar]: /url\n\n[foo bar] b\n'],
    ['> a\n>\n> [foo\n> bar]: /u\n\n[foo bar]\n', '> a\n>\n> [foo\n> bar]: /u\n\n[foo bar]\n'],
    // Before a block with no text the definitions stay where they stood.
    ['text [a]\n\n[a]: </u v> (t)\n\n---\n', 'text [a]\n\n[a]: </u v> (t)\n\n***\n'],
    // In list items and quotes: in the containers that held them, read
    // from their columns (a chunk that left the item, or a quote ended by
    // a blank line, is not put back in).
    ['1. a\n\n   [b]: /u\n+\n', '1. a\n\n   [b]: /u\n\n- \n'],
    ['* x\n\n    [y]: /u\n2. [y]\n', '- x\n\n  [y]: /u\n\n2. [y]\n'],
    ['- a\n\n[x]: /u\n- [x]\n', '- a\n\n[x]: /u\n\n* [x]\n'],
    ['- > o\n\n[o]: /u\n\n[o]\n', '- > o\n  >\n\n[o]: /u\n\n[o]\n'],
    ['>- a\n\n>  [x]: /u\n\n[x]\n', '> - a\n\n>\n\n[x]\n\n[x]: /u\n'],
    ['- a\n  - b\n\n    [x]: /u\n- [x]\n', '- a\n  - b\n\n    [x]: /u\n- [x]\n'],
  ];
  for (const [input, expected, dialect] of cases) {
    const options = dialect ? { preserve: true, dialect } : { preserve: true };
    const md = vorn.renderToMarkdown(input, options);
    assert.equal(md, expected, JSON.stringify(input));
    assert.equal(vorn.renderToHtml(md, { dialect }), vorn.renderToHtml(input, { dialect }), JSON.stringify(input));
  }
});

test('without preserve the house style is unchanged', () => {
  // The normalised rendering still drops raw HTML and writes text as reported.
  assert.equal(vorn.renderToMarkdown('\\*a\\* <b>x</b>\n'), '*a* x\n');
  assert.equal(vorn.renderToMarkdown('\\*a\\* <b>x</b>\n', { preserve: false }), '*a* x\n');
  assert.equal(vorn.renderToMarkdown('\\*a\\* <b>x</b>\n', { preserve: true }), '\\*a\\* <b>x</b>\n');
});

test('preserve reads the healed text when heal is on too', () => {
  const md = vorn.renderToMarkdown('a \\* **b', { preserve: true, heal: true });
  assert.equal(md, 'a \\* **b**\n');
});
