// The terminal and plain-text renderers with a width: exact output of each
// layout feature at 20, 40 and 80 columns, and the properties every wrapped
// output keeps (rows within the width outside code, no control byte from
// the document, the stream ending as the whole render).
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const vorn = require('../..');

const E = '\x1b';
const lines = (...rows) => rows.join('\n') + '\n';

const plain = (md, width) => vorn.renderToAnsi(md, { width, plain: true });
const text = (md, width) => vorn.renderToText(md, { width });
const ansi = (md, width) => vorn.renderToAnsi(md, { width });

// Rows: [name, markdown, width, expected ANSI_PLAIN output, expected text output].
// A null expectation means "as at the previous width" (the text fits).
function layoutTable(name, rows) {
  test(name, () => {
    for (const [label, md, width, wantPlain, wantText] of rows) {
      assert.equal(plain(md, width), wantPlain, `plain ${label} @${width}`);
      assert.equal(text(md, width), wantText, `text ${label} @${width}`);
    }
  });
}

const FOX = 'The quick brown fox jumps over the lazy dog';
const QUOTED_ITEM = '> - alpha beta gamma delta epsilon zeta eta theta';
const NESTED = '- one two three four five six seven\n  - nested eight nine ten eleven twelve';
const WIDE = '中文 字符串 很长的句子很长的句子 测试';
const COMBINING = 'cafe\u0301 cre\u0300me bru\u0302le\u0301e re\u0301sume\u0301 fac\u0327ade';
const LONG_WORD = 'a' + 'b'.repeat(45) + ' end';

layoutTable('width: words wrap, prefixes repeat on every row', [
  ['paragraph', FOX, 20, lines('The quick brown fox', 'jumps over the lazy', 'dog'), lines('The quick brown fox', 'jumps over the lazy', 'dog')],
  ['paragraph', FOX, 40, lines('The quick brown fox jumps over the lazy', 'dog'), lines('The quick brown fox jumps over the lazy', 'dog')],
  ['paragraph', FOX, 80, lines(FOX), lines(FOX)],
  ['item in a quote', QUOTED_ITEM, 20,
    lines('  │ * alpha beta', '  │   gamma delta', '  │   epsilon zeta', '  │   eta theta'),
    lines('> - alpha beta gamma', '>   delta epsilon', '>   zeta eta theta')],
  ['item in a quote', QUOTED_ITEM, 40,
    lines('  │ * alpha beta gamma delta epsilon', '  │   zeta eta theta'),
    lines('> - alpha beta gamma delta epsilon zeta', '>   eta theta')],
  ['item in a quote', QUOTED_ITEM, 80,
    lines('  │ * alpha beta gamma delta epsilon zeta eta theta'),
    lines('> - alpha beta gamma delta epsilon zeta eta theta')],
  ['nested list', NESTED, 20,
    lines('* one two three four', '  five six seven', '  * nested eight', '    nine ten eleven', '    twelve'),
    lines('- one two three four', '  five six seven', '  - nested eight', '    nine ten eleven', '    twelve')],
  ['nested list', NESTED, 40,
    lines('* one two three four five six seven', '  * nested eight nine ten eleven twelve'),
    lines('- one two three four five six seven', '  - nested eight nine ten eleven twelve')],
  ['nested list', NESTED, 80,
    lines('* one two three four five six seven', '  * nested eight nine ten eleven twelve'),
    lines('- one two three four five six seven', '  - nested eight nine ten eleven twelve')],
  ['wide characters count two', WIDE, 20, lines('中文 字符串', '很长的句子很长的句子', '测试'), lines('中文 字符串', '很长的句子很长的句子', '测试')],
  ['wide characters count two', WIDE, 40, lines(WIDE), lines(WIDE)],
  ['wide characters, a line exactly full', '中文字符串很长很长很长 x', 20, lines('中文字符串很长很长很', '长 x'), lines('中文字符串很长很长很', '长 x')],
  ['combining marks count zero', COMBINING, 20,
    lines(COMBINING.split(' ').slice(0, 3).join(' '), COMBINING.split(' ').slice(3).join(' ')),
    lines(COMBINING.split(' ').slice(0, 3).join(' '), COMBINING.split(' ').slice(3).join(' '))],
  ['combining marks count zero', COMBINING, 40, lines(COMBINING), lines(COMBINING)],
  ['a word longer than the row is broken', LONG_WORD, 20,
    lines('a' + 'b'.repeat(19), 'b'.repeat(20), 'b'.repeat(6) + ' end'), lines('a' + 'b'.repeat(19), 'b'.repeat(20), 'b'.repeat(6) + ' end')],
  ['a word longer than the row is broken', LONG_WORD, 40,
    lines('a' + 'b'.repeat(39), 'b'.repeat(6) + ' end'), lines('a' + 'b'.repeat(39), 'b'.repeat(6) + ' end')],
  ['a word longer than the row is broken', LONG_WORD, 80, lines(LONG_WORD), lines(LONG_WORD)],
  ['hard breaks stay, soft breaks become spaces', 'one two  \nthree\nfour', 20, lines('one two', 'three four'), lines('one two', 'three four')],
  ['a row never ends in the space it broke at', 'aaaa bbbb cccc dddd eeee', 20, lines('aaaa bbbb cccc dddd', 'eeee'), lines('aaaa bbbb cccc dddd', 'eeee')],
  ['code is never wrapped', '```\n' + 'x'.repeat(30) + ' y\n```', 20, lines('  ' + 'x'.repeat(30) + ' y'), lines('  ' + 'x'.repeat(30) + ' y')],
]);

test('width: styles close at each row end and reopen after the prefix', () => {
  const md = '*alpha beta gamma delta* **epsilon zeta eta theta iota** kappa';
  assert.equal(ansi(md, 20),
    `${E}[3malpha beta gamma${E}[0m\n${E}[3mdelta${E}[23m ${E}[1mepsilon zeta${E}[0m\n${E}[1meta theta iota${E}[22m kappa\n`);
  const bar = `${E}[2m  │ ${E}[22m`;
  assert.equal(ansi('> ' + md, 20),
    `${bar}${E}[3malpha beta gamma${E}[0m\n${bar}${E}[3mdelta${E}[23m ${E}[1mepsilon${E}[0m\n` +
    `${bar}${E}[1mzeta eta theta${E}[0m\n${bar}${E}[1miota${E}[22m kappa\n`);
  // A style opened inside the word that moves is not reopened before it.
  assert.equal(ansi('aaaa bbbb cccc dddd e*ee*', 20), `aaaa bbbb cccc dddd\ne${E}[3mee${E}[23m\n`);
  assert.equal(ansi(md, 80), ansi(md, 0));
});

// Display columns of a terminal line as the tests see them: escapes
// skipped, East Asian wide and emoji two, marks and format characters zero.
function columns(line) {
  const visible = line.replace(/\x1b\[[0-9;]*[A-Za-z]|\x1b\][^\x07\x1b]*(\x07|\x1b\\)/g, '');
  let n = 0;
  for (const ch of visible) {
    if (/[\p{Mn}\p{Me}\p{Cf}]/u.test(ch)) continue;
    const cp = ch.codePointAt(0);
    const wide = /\p{Emoji_Presentation}/u.test(ch) || (cp >= 0x1100 && cp <= 0x115f) ||
      (cp >= 0x2e80 && cp <= 0xa4cf && cp !== 0x303f) || (cp >= 0xac00 && cp <= 0xd7a3) ||
      (cp >= 0xf900 && cp <= 0xfaff) || (cp >= 0xfe30 && cp <= 0xfe4f) ||
      (cp >= 0xff00 && cp <= 0xff60) || (cp >= 0xffe0 && cp <= 0xffe6) || (cp >= 0x20000 && cp <= 0x3fffd);
    n += wide ? 2 : 1;
  }
  return n;
}

const DOCUMENTS = [
  FOX, QUOTED_ITEM, NESTED, WIDE, COMBINING, LONG_WORD,
  '# A heading long enough to wrap around at twenty columns\n\npara *em **strong** em* and `code spans that are long` end',
  '> [!NOTE]\n> Alerts wrap like quotes do, with their bar on every row of the text.',
  '1. first item of an ordered list with long text\n2. second\n   > quoted inside the item with long text again',
  'Emoji 😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀 and more text',
  'Link [a link with long text](https://example.com/a/very/long/destination/path) here &amp; there &copy;',
  '- [ ] a task item with text long enough to wrap\n- [x] done',
  '::note\nA component with a long text that has to wrap at the width.\n::',
  'Footnote-like text[^1] and a long line to wrap around the width of the terminal.\n\n[^1]: The note.',
  '> > > > > > > > > deep quotes with text that must wrap somewhere',
  'a\u0000b control\u0007 bytes\u001b[31m in text that wraps around the width',
];

test('width: every row fits outside code blocks, in every mode', () => {
  for (const md of DOCUMENTS) {
    for (const width of [20, 40, 80]) {
      for (const [mode, out] of [['ansi', ansi(md, width)], ['plain', plain(md, width)], ['text', text(md, width)]]) {
        for (const row of out.split('\n')) {
          assert.ok(columns(row) <= width, `${mode} @${width} ${JSON.stringify(md)}: ${JSON.stringify(row)} is ${columns(row)} columns`);
        }
      }
    }
  }
});

test('width: no control byte from the document reaches the terminal', () => {
  const controls = Array.from({ length: 32 }, (_, i) => String.fromCharCode(i)).filter((c) => c !== '\n' && c !== '\t');
  const md = `a${controls.join('w ')} \x7f \u0085 \u009b[2J word`.repeat(3);
  for (const width of [20, 40, 80]) {
    const out = ansi(md, width);
    // Only the renderer's own SGR sequences may carry ESC.
    const stripped = out.replace(/\x1b\[[0-9;]*m/g, '');
    assert.ok(!/[\x00-\x08\x0b-\x1f\x7f\x80-\x9f]/.test(stripped), JSON.stringify(out));
  }
});

test('width: a stream with a width ends as the whole render', () => {
  const md = DOCUMENTS.join('\n\n');
  for (const format of ['ansi', 'text']) {
    for (const width of [20, 80]) {
      const s = vorn.createStream(format, { width });
      let whole = '';
      for (let i = 0; i < md.length; i += 13) {
        const r = s.push(md.slice(i, i + 13));
        whole = (r.reset ? '' : whole) + r.append;
      }
      const r = s.end();
      whole = (r.reset ? '' : whole) + r.append;
      const render = format === 'ansi' ? vorn.renderToAnsi : vorn.renderToText;
      assert.equal(whole, render(md, { width }), `${format} @${width}`);
    }
  }
});

test('width: the option is checked', () => {
  for (const bad of [-1, 1.5, 4096, '80', true, NaN]) {
    assert.throws(() => vorn.renderToAnsi('x', { width: bad }), TypeError, String(bad));
    assert.throws(() => vorn.renderToText('x', { width: bad }), TypeError, String(bad));
  }
  assert.throws(() => vorn.renderToHtml('x', { width: 80 }), /unknown option "width"/);
  assert.equal(vorn.renderToAnsi(FOX, { width: 0 }), vorn.renderToAnsi(FOX));
  assert.equal(vorn.renderToText(FOX, { width: 0 }), vorn.renderToText(FOX));
});

test('deep nesting: past 16 containers one compact marker stands for the rest', () => {
  const deep = (d) => '>'.repeat(d) + ' a\nlazy\n';
  const bars = (k) => '  │ '.repeat(k);
  const quotes = (k) => '> '.repeat(k);
  const rows = [
    [16, lines(bars(16) + 'a', bars(16) + 'lazy'), lines(quotes(16) + 'a', quotes(16) + 'lazy')],
    [20, lines(bars(16) + '  │×4 a', bars(16) + '  │×4 lazy'), lines(quotes(16) + '|×4 a', quotes(16) + '|×4 lazy')],
    [4000, lines(bars(16) + '  │×3984 a', bars(16) + '  │×3984 lazy'), lines(quotes(16) + '|×3984 a', quotes(16) + '|×3984 lazy')],
  ];
  for (const [d, wantPlain, wantText] of rows) {
    assert.equal(vorn.renderToAnsi(deep(d), { plain: true }), wantPlain, `plain ${d}`);
    assert.equal(vorn.renderToText(deep(d)), wantText, `text ${d}`);
  }
  // The marker is dimmed like the bars, and code lines and their recorded
  // indent carry it too.
  assert.equal(vorn.renderToAnsi('>'.repeat(17) + ' a'), `${E}[2m  │ ${E}[22m`.repeat(16) + `${E}[2m  │×1 ${E}[22ma\n`);
  const meta = vorn.renderToAnsiMeta('>'.repeat(17) + ' ```\n' + '>'.repeat(17) + ' x\n');
  const nul = meta.indexOf(0);
  const [record] = JSON.parse(meta.subarray(nul + 1).toString());
  const codeLine = meta.subarray(record.s, record.e).toString().split('\n')[0];
  assert.equal(codeLine, `${E}[2m` + `${E}[2m  │ ${E}[22m`.repeat(16) + `${E}[2m  │×1 ${E}[22m${E}[2m  x`);
  // The recorded indent is what every code line starts with (cut at 256 bytes).
  assert.ok(codeLine.slice(4).startsWith(record.i) && Buffer.byteLength(record.i) === 256);
  // With a width, containers are compacted once their bars would take half of it.
  assert.equal(plain('> > > > word', 20), lines(bars(2) + '  │×2 word'));
  assert.equal(text('> > > > > > word', 20), lines(quotes(5) + '|×1 word'));
  // Output stays proportional to the input however deep.
  for (const d of [1000, 10000]) {
    const md = '>'.repeat(d) + ' a\n' + 'lazy\n'.repeat(d);
    for (const out of [vorn.renderToAnsi(md), vorn.renderToText(md), vorn.renderToAnsi(md, { width: 80 })])
      assert.ok(out.length < 100 * md.length, `${d}: ${out.length} for ${md.length}`);
  }
});

test('deep nesting: Markdown writes lazy lines without repeating long prefixes', () => {
  const md = '>'.repeat(40) + ' a\nlazy\nmore  \nhard\n';
  const out = vorn.renderToMarkdown(md);
  assert.equal(out, '> '.repeat(40) + 'a\nlazy\nmore\\\nhard\n');
  assert.equal(vorn.renderToHtml(out), vorn.renderToHtml(md));
  const list = '- '.repeat(40) + 'a\nlazy\n';
  assert.equal(vorn.renderToHtml(vorn.renderToMarkdown(list)), vorn.renderToHtml(list));
  // Shallow nesting keeps its prefixes on every line.
  assert.equal(vorn.renderToMarkdown('> > a\n> > b\n'), '> > a\n> > b\n');
});

const TABLE = '| Left | Centre | Right |\n|:-----|:------:|------:|\n| a | b | c |\n| longer cell text here | x | 12345 |';
const QUOTED_TABLE = '> | h1 | h2 |\n> |----|----|\n> | 中文 | e\u0301 |';

layoutTable('width: tables aligned by display width, fitted to the width', [
  ['alignment', TABLE, 80,
    lines('Left                  | Centre | Right', '----------------------+--------+------', 'a                     |   b    |     c', 'longer cell text here |   x    | 12345'),
    lines('Left                  | Centre | Right', '----------------------+--------+------', 'a                     |   b    |     c', 'longer cell text here |   x    | 12345')],
  ['widest column shrinks first, its cells wrap', TABLE, 40,
    lines('Left                  | Centre | Right', '----------------------+--------+------', 'a                     |   b    |     c', 'longer cell text here |   x    | 12345'),
    lines('Left                  | Centre | Right', '----------------------+--------+------', 'a                     |   b    |     c', 'longer cell text here |   x    | 12345')],
  ['widest column shrinks first, its cells wrap', TABLE, 20,
    lines('Left | Centr | Right', '     |   e   |', '-----+-------+------', 'a    |   b   |     c', 'long |   x   | 12345', 'er   |       |', 'cell |       |', 'text |       |', 'here |       |'),
    lines('Left | Centr | Right', '     |   e   |', '-----+-------+------', 'a    |   b   |     c', 'long |   x   | 12345', 'er   |       |', 'cell |       |', 'text |       |', 'here |       |')],
  ['wide and combining characters in a quote', QUOTED_TABLE, 20,
    lines('  │ h1   | h2', '  │ -----+---', '  │ 中文 | e\u0301'), lines('> h1   | h2', '> -----+---', '> 中文 | e\u0301')],
  ['a table opening a list item', '- | a | b |\n  |---|---|\n  | c | d |', 40,
    lines('* a | b', '  --+--', '  c | d'), lines('- a | b', '  --+--', '  c | d')],
  ['a row with fewer cells', '| a | b |\n|---|---|\n| c |', 40, lines('a | b', '--+--', 'c |'), lines('a | b', '--+--', 'c |')],
]);

test('width: a table in colour: bold head, dim rule and separators, styles closed per cell row', () => {
  const sep = `${E}[2m │ ${E}[22m`;
  assert.equal(ansi('| *a b c d e f* | [l](/u) |\n|-|-|\n| x | y |', 12),
    `${E}[1m${E}[3ma b c d${E}[0m ${sep}${E}[1m${E}]8;;/u${E}\\${E}[4;34ml${E}[0m${E}]8;;${E}\\${E}[0m${E}]8;;${E}\\\n` +
    `${E}[1m${E}[3me f${E}[23m${E}[0m     ${E}[2m │${E}[22m\n` +
    `${E}[2m─────────┼──${E}[22m\n` +
    `x       ${sep}y\n`);
  // Without a width tables stay tab-separated.
  assert.equal(vorn.renderToText('| a | b |\n|---|---|\n| c | d |'), 'a\tb\t\nc\td\t\n');
});

const plainRefs = (md, width) => vorn.renderToAnsi(md, { width, plain: true, urlRefs: true });
const HEADINGS = '# Title\n\n## Second\n\n### Third\n\n###### Sixth\n\ntext';
const CODE = '```js\nconst x = 1;\n```\n\n```\nplain\n```';
const HTML_BLOCKS = '<div align="center">\n  <b>Centered</b> text that is long enough to wrap\n  <!-- a comment\n  over lines -->\n</div>\n\n<!--\nhidden\n-->\n\nafter';
const IMAGE = 'An ![alt text](pic.png "t") image';
const REFS = 'See [one](/a) and [two](/b), and <https://auto.example>.\n\n> [three](/c)\n\nend';

test('width: headings by level, code labels, HTML block text, images and link references', () => {
  const rows = [
    // [markdown, width, plain with references, text]
    [HEADINGS, 20, lines('# Title', '', '## Second', '', '### Third', '', '###### Sixth', '', 'text'), null],
    [HEADINGS, 80, lines('# Title', '', '## Second', '', '### Third', '', '###### Sixth', '', 'text'), null],
    [CODE, 20, lines('  ── js', '  const x = 1;', '', '  plain'), lines('  const x = 1;', '', '  plain')],
    [CODE, 80, lines('  ── js', '  const x = 1;', '', '  plain'), lines('  const x = 1;', '', '  plain')],
    [HTML_BLOCKS, 20, lines('Centered text that', 'is long enough to', 'wrap', '', 'after'), null],
    [HTML_BLOCKS, 40, lines('Centered text that is long enough to', 'wrap', '', 'after'), null],
    [HTML_BLOCKS, 80, lines('Centered text that is long enough to wrap', '', 'after'), null],
    [IMAGE, 20, lines('An ▣ alt text[1]', 'image', '', '[1]: pic.png'), lines('An alt text image')],
    [IMAGE, 40, lines('An ▣ alt text[1] image', '', '[1]: pic.png'), lines('An alt text image')],
    [REFS, 20, lines('See one[1] and', 'two[2], and', 'https://auto.example', '.', '', '[1]: /a', '[2]: /b', '', '  │ three[3]', '', '[3]: /c', '', 'end'),
      lines('See one and two, and', 'https://auto.example', '.', '', '> three', '', 'end')],
    [REFS, 40, lines('See one[1] and two[2], and', 'https://auto.example.', '', '[1]: /a', '[2]: /b', '', '  │ three[3]', '', '[3]: /c', '', 'end'),
      lines('See one and two, and', 'https://auto.example.', '', '> three', '', 'end')],
    [REFS, 80, lines('See one[1] and two[2], and https://auto.example.', '', '[1]: /a', '[2]: /b', '', '  │ three[3]', '', '[3]: /c', '', 'end'),
      lines('See one and two, and https://auto.example.', '', '> three', '', 'end')],
  ];
  for (const [md, width, wantPlain, wantText] of rows) {
    assert.equal(plainRefs(md, width), wantPlain, `plain @${width} ${JSON.stringify(md)}`);
    assert.equal(text(md, width), wantText || wantPlain, `text @${width} ${JSON.stringify(md)}`);
  }
  // In colour: h1 and h2 over rules to the width, h3 bold, h4-h6 not bold.
  assert.equal(ansi('# T\n\n## S\n\n### U\n\n#### V', 10),
    `${E}[1;35mT${E}[0m\n${E}[2;35m${'═'.repeat(10)}${E}[22;39m\n\n${E}[1;35mS${E}[0m\n${E}[2;35m${'─'.repeat(10)}${E}[22;39m\n\n` +
    `${E}[1;35mU${E}[0m\n\n${E}[35mV${E}[0m\n`);
  // The rule fits the room the prefix leaves.
  assert.equal(plain('> # T', 20), lines('  │ # T'));
  assert.equal(ansi('> # T', 10).split('\n')[1], `${E}[2m  │ ${E}[22m${E}[2;35m${'═'.repeat(6)}${E}[22;39m`);
  // The label stays outside the code block's record; in colour a bar in the
  // indentation sets the code off, and the record's indent holds it.
  const meta = vorn.renderToAnsiMeta('```js\nx\n```', { width: 40 });
  const nul = meta.indexOf(0);
  const [rec] = JSON.parse(meta.subarray(nul + 1).toString());
  assert.equal(meta.subarray(0, rec.s).toString(), `  ${E}[2;3m── js${E}[22;23m\n`);
  assert.equal(meta.subarray(rec.s, rec.e).toString(), `${E}[2m▎ x\n${E}[22m`);
  assert.equal(rec.i, '▎ ');
  // Every code line has the bar, after the containers' prefixes (dimmed
  // again after a quote bar); plain output and no width keep the spaces.
  const Q = `${E}[2m  │ ${E}[22m`;
  const bars = [
    ['```\na\n\nb\n```', 40, `${E}[2m▎ a\n▎ \n▎ b\n${E}[22m`],
    ['> ```\n> a\n> b\n> ```', 40, `${E}[2m${Q}${E}[2m▎ a\n${Q}${E}[2m▎ b\n${E}[22m`],
    ['- i\n\n  ```\n  a\n  ```', 20, `${E}[2m* ${E}[22mi\n\n${E}[2m  ▎ a\n${E}[22m`],
  ];
  for (const [md, width, want] of bars) assert.equal(ansi(md, width), want, JSON.stringify(md));
  assert.equal(plain('```\na\n```', 40), lines('  a'));
  assert.equal(vorn.renderToAnsi('```\na\n```'), `${E}[2m  a\n${E}[22m`);
  // Inside bold text a reference, an image's mark and a shown destination
  // give the bold back after them.
  assert.equal(vorn.renderToAnsi('**a [l](/u) ![i](/p) b**', { width: 40, urlRefs: true }),
    `${E}[1ma ${E}]8;;/u${E}\\${E}[4;34ml${E}[0m${E}[1m${E}]8;;${E}\\${E}[2;34m[1]${E}[22;39m${E}[1m ` +
    `${E}[2m▣ ${E}[22m${E}[1mi${E}[2;34m[2]${E}[22;39m${E}[1m b${E}[22m\n\n${E}[2m[1]: /u${E}[22m\n${E}[2m[2]: /p${E}[22m\n`);
  assert.equal(vorn.renderToAnsi('**![i](/p) b**', { width: 40, showUrls: true }),
    `${E}[1m${E}[2m▣ ${E}[22m${E}[1mi${E}[2;34m (/p)${E}[22;39m${E}[1m b${E}[22m\n`);
  // showUrls keeps the inline form, for images too; without a width nothing changes.
  assert.equal(vorn.renderToAnsi(IMAGE, { width: 40, plain: true, showUrls: true }), lines('An ▣ alt text (pic.png) image'));
  assert.equal(vorn.renderToAnsi(HTML_BLOCKS), vorn.renderToAnsi(HTML_BLOCKS, { width: 0 }));
  assert.equal(vorn.renderToText(HTML_BLOCKS), 'after\n');
});

// Footnotes: references show the note's number as "[^n]" (numbered by
// first reference), the notes follow the document after a rule, one after
// another, each wrapped with its continuation rows indented to its text.
const FOOTNOTES = { dialect: vorn.dialects.default | vorn.parserFlags.PARSE_FOOTNOTES };
const NOTES_ORDER = 'One[^a] two[^b] and one again[^a].\n\n[^b]: The second note, long enough to wrap at twenty.\n[^a]: First.\n';
const NOTES_BLOCKS = '> Quoted[^q].\n\n| h |\n|---|\n| c[^t] |\n\n[^q]: Para one.\n\n    Para two.\n[^t]: - x\n    - y\n';

test('width: footnotes as numbered notes after the document', () => {
  const RULE20 = '─'.repeat(20);
  const rows = [
    // [markdown, width, plain, text: the plain rows with "---" for the rule and "-" bullets]
    [NOTES_ORDER, 20, lines('One[^1] two[^2] and', 'one again[^1].', '', RULE20, '[^1]: First.', '[^2]: The second', '      note, long', '      enough to wrap', '      at twenty.')],
    [NOTES_ORDER, 40, lines('One[^1] two[^2] and one again[^1].', '', RULE20, '[^1]: First.', '[^2]: The second note, long enough to', '      wrap at twenty.')],
    [NOTES_ORDER, 80, lines('One[^1] two[^2] and one again[^1].', '', RULE20, '[^1]: First.', '[^2]: The second note, long enough to wrap at twenty.')],
    // Referenced from a quote and a table cell; a note of two paragraphs,
    // and one holding a list.
    [NOTES_BLOCKS, 20, lines('  │ Quoted[^1].', '', 'h', '-----', 'c[^2]', '', RULE20, '[^1]: Para one.', '', '      Para two.', '[^2]: * x', '      * y')],
    [NOTES_BLOCKS, 80, lines('  │ Quoted[^1].', '', 'h', '-----', 'c[^2]', '', RULE20, '[^1]: Para one.', '', '      Para two.', '[^2]: * x', '      * y')],
  ];
  const asText = (out) => out.replace(RULE20, '---').replace(/\* /g, '- ').replace(/ {2}│ /g, '> ');
  for (const [md, width, want] of rows) {
    assert.equal(vorn.renderToAnsi(md, { ...FOOTNOTES, width, plain: true }), want, `plain @${width} ${JSON.stringify(md)}`);
    assert.equal(vorn.renderToText(md, { ...FOOTNOTES, width }), asText(want), `text @${width} ${JSON.stringify(md)}`);
    for (const row of vorn.renderToAnsi(md, { ...FOOTNOTES, width }).split('\n')) assert.ok(columns(row) <= width, JSON.stringify(row));
  }
  // In colour the references and marks are dim blue; a reference inside
  // bold text gives the bold back after it.
  assert.equal(vorn.renderToAnsi('**b[^1]b**\n\n[^1]: n', { ...FOOTNOTES, width: 20 }),
    `${E}[1mb${E}[2;34m[^1]${E}[22;39m${E}[1mb${E}[22m\n\n${E}[2m${RULE20}${E}[22m\n${E}[2;34m[^1]:${E}[22;39m n\n`);
  // A link in a note has its reference listed after the note.
  assert.equal(vorn.renderToAnsi('a[^1]\n\n[^1]: see [l](/u)\n', { ...FOOTNOTES, width: 20, plain: true, urlRefs: true }),
    lines('a[^1]', '', RULE20, '[^1]: see l[1]', '', '[1]: /u'));
  // A stream ends as the whole render, notes included.
  const md = NOTES_ORDER + '\n' + NOTES_BLOCKS;
  for (const format of ['ansi', 'text']) {
    const s = vorn.createStream(format, { ...FOOTNOTES, width: 20 });
    let whole = '';
    for (let i = 0; i < md.length; i += 7) {
      const r = s.push(md.slice(i, i + 7));
      whole = (r.reset ? '' : whole) + r.append;
    }
    const r = s.end();
    whole = (r.reset ? '' : whole) + r.append;
    const render = format === 'ansi' ? vorn.renderToAnsi : vorn.renderToText;
    assert.equal(whole, render(md, { ...FOOTNOTES, width: 20 }), format);
  }
  // The rule, like a thematic break's, is no wider than the room.
  assert.equal(vorn.renderToAnsi('> a[^1]\n>\n> ***\n\n[^1]: n', { ...FOOTNOTES, width: 12, plain: true }),
    lines('  │ a[^1]', '', '  │ ' + '─'.repeat(8), '', '─'.repeat(12), '[^1]: n'));
});

test('width: styles reopen on wrapped rows after a table whose cells were styled', () => {
  // A table lays out its cells without a width; the rows after it still
  // close and reopen their styles.
  const rows = [
    ['| a |\n|---|\n| `c` |\n\nsome *long emphasis*', 10, `${E}[3mlong${E}[0m\n${E}[3memphasis${E}[23m\n`],
    ['| [a](/x) |\n|---|\n\nsee **bold words** here', 12, `${E}[1mbold${E}[0m\n${E}[1mwords${E}[22m here\n`],
  ];
  for (const [md, width, tail] of rows) {
    const out = ansi(md, width);
    assert.ok(out.endsWith(tail), `${JSON.stringify(md)} @${width}: ${JSON.stringify(out)}`);
  }
});
