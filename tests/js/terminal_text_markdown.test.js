// Exact output of the terminal, plain-text and Markdown renderers, grouped
// by renderer and block kind; and the terminal's control-character guard.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const vorn = require('../..');

const { ANSI_PLAIN, ANSI_SHOW_URLS, ANSI_SHOW_FRONTMATTER, RENDER_SKIP_BOM, RENDER_HEAL } = vorn.flags;
const E = '\x1b';
const dim = (s) => `${E}[2m${s}${E}[22m`;
const RULE = '\u2500'.repeat(20);

function table(name, render, rows) {
  test(name, () => {
    for (const [input, expected, flags] of rows) {
      assert.equal(render(input, flags || 0), expected, JSON.stringify(input));
    }
  });
}

// Terminal renderer.
table('ansi: paragraphs, headings, breaks', vorn.renderToAnsi, [
  ['', ''],
  ['# Title', `${E}[1;35mTitle${E}[0m\n`],
  ['# Title', 'Title\n', ANSI_PLAIN],
  ['a\n\nb', 'a\n\nb\n'],
  ['a  \nb', 'a\nb\n'],
  ['***', `${dim(RULE)}\n`],
  ['a\n***\nb', `a\n\n${dim(RULE)}\n\nb\n`],
  ['**a\nb**', `${E}[1ma${E}[0m\n${E}[1mb${E}[22m\n`],
]);

table('ansi: lists', vorn.renderToAnsi, [
  ['- [x] done', `${E}[32m[x] ${E}[39mdone\n`],
  ['- [ ] open', '[ ] open\n'],
  ['3. x\n4. y', `${dim('3. ')}x\n${dim('4. ')}y\n`],
  ['- a\n- b', 'a\nb\n'.replace(/^/gm, dim('* ')).replace(/\x1b\[2m\* \x1b\[22m$/, '')],
  ['1. a\n   - b\n2. c', `${dim('1. ')}a\n  ${dim('* ')}b\n${dim('2. ')}c\n`],
  ['0. a\n1. b', `${dim('0. ')}a\n${dim('1. ')}b\n`],
  ['- a\n\n- b', `${dim('* ')}a\n\n${dim('* ')}b\n`],
  ['- a\n  - b\n    - c', `${dim('* ')}a\n  ${dim('* ')}b\n    ${dim('* ')}c\n`],
]);

table('ansi: quotes, alerts, components', vorn.renderToAnsi, [
  ['> q', `${dim('  \u2502 ')}q\n`],
  ['> [!NOTE]\n> a\n>\n> b',
    `${E}[34m\u258c ${E}[1mNOTE${E}[22m${E}[39m\n${E}[34m\u258c ${E}[39ma\n\n${E}[34m\u258c${E}[39m\n${E}[34m\u258c ${E}[39mb\n`],
  ['::Warning\nx\n::', `${E}[33m\u258c ${E}[1mWarning${E}[22m${E}[39m\n${E}[33m\u258c ${E}[39mx\n`],
  ['::alert{type="danger"}\nx\n::', `${E}[31m\u258c ${E}[1mdanger${E}[22m${E}[39m\n${E}[31m\u258c ${E}[39mx\n`],
  ['::alert{:type="danger"}\nx\n::', `${E}[33m\u258c ${E}[1malert${E}[22m${E}[39m\n${E}[33m\u258c ${E}[39mx\n`],
  ['::box\nx\n::', `${E}[36mx${E}[0m\n${E}[39m`],
  // A plain component inside an alert leaves the alert's bar in place.
  ['> [!TIP]\n> ::box\n> x\n> ::\n>\n> y', '\u258c TIP\n\u258c x\n\n\u258c\n\u258c y\n', ANSI_PLAIN],
  // The outer bar comes back after a nested alert.
  ['> [!NOTE]\n> > [!TIP]\n> > a\n>\n> b', '\u258c NOTE\n\u258c \u258c TIP\n\u258c \u258c a\n\n\u258c\n\u258c b\n', ANSI_PLAIN],
]);

table('ansi: code, tables, front matter, HTML', vorn.renderToAnsi, [
  ['```\nx\n```', `${E}[2m  x\n${E}[22m`],
  // Each line after a quote bar dims again (the bar ends its own dimming).
  ['> ```\n> x\n> y\n> ```', `${E}[2m${dim('  \u2502 ')}${E}[2m  x\n${dim('  \u2502 ')}${E}[2m  y\n${E}[22m`],
  ['- ```\n  x\n  ```', `${dim('* ')}\n${E}[2m    x\n${E}[22m`],
  ['| a | b |\n|:-|-:|\n| 1 | 2 |', `${E}[1ma${E}[22m\t${E}[1mb${E}[22m\t\n${dim(RULE)}\n1\t2\t\n`],
  ['---\nt: 1\n---\npara', 'para\n'],
  ['---\nt: 1\n---\npara', `${E}[2mt: 1\n${E}[22m\npara\n`, ANSI_SHOW_FRONTMATTER],
  ['<div>\nx\n</div>\n\n<b>y</b>', 'y\n'],
]);

table('ansi: links, images, entities', vorn.renderToAnsi, [
  ['[a](/x)', `${E}]8;;/x${E}\\${E}[4;34ma${E}[0m${E}]8;;${E}\\\n`],
  ['[a](/x)', `${E}]8;;/x${E}\\${E}[4;34ma${E}[0m${E}]8;;${E}\\${E}[2;34m (/x)${E}[0m\n`, ANSI_SHOW_URLS],
  ['[a](/x)', 'a (/x)\n', ANSI_PLAIN | ANSI_SHOW_URLS],
  ['<https://x.org>', 'https://x.org\n', ANSI_PLAIN | ANSI_SHOW_URLS],
  ['&amp; &#x41; &#0; &foo;', '& A \ufffd &foo;\n'],
  ['![a\nb *c*](i.png)', 'a b c\n'],
  ['**[a](/x) b**', `${E}[1m${E}]8;;/x${E}\\${E}[4;34ma${E}[0m${E}[1m${E}]8;;${E}\\ b${E}[22m\n`],
]);

test('ansi meta: trailer with indent', () => {
  const meta = (s) => vorn.renderToAnsiMeta(s).toString('utf8');
  assert.equal(meta(''), '\0[]');
  assert.equal(meta('```\nx\n```'), `${E}[2m  x\n${E}[22m\0[{"s":0,"e":13,"i":"  "}]`);
  assert.equal(meta('> ```js\n> x\n> ```').split('\0')[1],
    '[{"s":0,"e":32,"l":"js","i":"\\u001b[2m  \u2502 \\u001b[22m\\u001b[2m  "}]');
  const out = vorn.renderToAnsiMeta('text\n\n```js [a.js] {2}\nx\ny\n```\n');
  const nul = out.indexOf(0);
  const [r] = JSON.parse(out.subarray(nul + 1).toString());
  assert.deepEqual({ l: r.l, f: r.f, h: r.h, i: r.i }, { l: 'js', f: 'a.js', h: [2], i: '  ' });
  assert.equal(out.subarray(r.s, r.e).toString(), `${E}[2m  x\n  y\n${E}[22m`);
});

// Every C0 control but tab and LF, DEL, and the C1 controls, raw and as
// references, in every position a document can put text.
test('ansi: no control character from the document reaches the terminal', () => {
  const controls = [];
  for (let c = 0; c < 0x20; c++) if (c !== 9 && c !== 10 && c !== 13) controls.push(c);
  controls.push(0x7f);
  for (let c = 0x80; c < 0xa0; c++) controls.push(c);
  const places = [
    (x) => `a${x}b`,
    (x) => `*a${x}b*`,
    (x) => `\`a${x}b\``,
    (x) => `[a${x}b](/u${x}v)`,
    (x) => `[a](<u${x}v>)`,
    (x) => `<https://x.org/${x}>`,
    (x) => `\`\`\`\na${x}b\n\`\`\``,
    (x) => `    a${x}b`,
    (x) => `> [!NO${x}TE]\n> a`,
    (x) => `::a${x}b\nx\n::`,
    (x) => `::alert[l${x}b]\nx\n::`,
    (x) => `| a${x} |\n|-|\n| b${x} |`,
    (x) => `$a${x}b$`,
    (x) => `---\nk: a${x}\n---\n`,
  ];
  // Anything in the output that is a control character and not one of the
  // renderer's own sequences (CSI ... m, OSC 8 ; ; ... ST).
  const own = /\x1b\[[0-9;]*m|\x1b\]8;;[^\x1b\x07]*\x1b\\/g;
  const bad = /[\x00-\x08\x0b-\x1f\x7f-\x9f]/;
  for (const c of controls) {
    const forms = [String.fromCodePoint(c), `&#${c};`, `&#x${c.toString(16)};`];
    for (const form of forms) {
      for (const place of places) {
        const input = place(form);
        for (const flags of [0, ANSI_SHOW_URLS | ANSI_SHOW_FRONTMATTER, ANSI_PLAIN | ANSI_SHOW_URLS]) {
          const out = vorn.renderToAnsi(input, flags).replace(own, '');
          assert.ok(!bad.test(out), `${JSON.stringify(input)} flags ${flags}: ${JSON.stringify(out)}`);
        }
        const meta = vorn.renderToAnsiMeta(input).toString('utf8');
        assert.ok(!bad.test(meta.slice(0, meta.indexOf('\0')).replace(own, '')), JSON.stringify(input));
      }
    }
  }
  // Inside the OSC 8 string even tab and LF are percent-encoded.
  assert.equal(vorn.renderToAnsi('[a](<x\ty&#10;z>)'),
    `${E}]8;;x%09y%0Az${E}\\${E}[4;34ma${E}[0m${E}]8;;${E}\\\n`);
  // The replacement is U+FFFD, one per control character.
  assert.equal(vorn.renderToAnsi('a\x1b]0;x\x07b &#27;[2J &#x9b;'), 'a\ufffd]0;x\ufffdb \ufffd[2J \ufffd\n');
  // Bytes given as a Buffer: a lone 0x9B (8-bit CSI) and other malformed
  // UTF-8 become U+FFFD as well; well-formed text passes.
  const bytes = Buffer.from([0x61, 0x9b, 0x5b, 0x32, 0x4a, 0x20, 0xc2, 0x9b, 0x20, 0xc3, 0xa9, 0x20, 0xe0, 0x80, 0x9b]);
  assert.equal(vorn.renderToAnsi(bytes), 'a\ufffd[2J \ufffd \u00e9 \ufffd\ufffd\ufffd\n');
});

// Plain-text renderer.
table('text: blocks', vorn.renderToText, [
  ['# T\n\npara', 'T\n\npara\n'],
  ['- a\n- b', '- a\n- b\n'],
  ['- a\n- b\n\nc', '- a\n- b\n\nc\n'],
  ['1. a\n2. b', '1. a\n2. b\n'],
  ['7. a\n8. b', '7. a\n8. b\n'],
  ['1. a\n   1. b\n2. c', '1. a\n  1. b\n2. c\n'],
  ['0. a\n1. b\n2. c', '0. a\n1. b\n2. c\n'],
  ['1. a\n2. [x] b\n3. c', '1. a\n2. [x] b\n3. c\n'],
  ['- [ ] a\n- [X] b\n- c', '- [ ] a\n- [x] b\n- c\n'],
  ['- [x] a\n  - [ ] b', '- [x] a\n  - [ ] b\n'],
  ['- a\n  - b', '- a\n  - b\n'],
  ['> q', '> q\n'],
  ['> [!NOTE]\n> x', '> NOTE\n> x\n'],
  ['***', '---\n'],
  ['```\na\nb\n```', '  a\n  b\n'],
  ['> ```\n> a\n> ```', '>   a\n'],
  ['h1|h2\n-|-\nc|d', 'h1\th2\t\nc\td\t\n'],
  ['---\nk: v\n---\n<div>\nx\n</div>', ''],
]);

table('text: inline', vorn.renderToText, [
  ['*em* **strong** ~~del~~ [link](/u) ![alt](/i.png)', 'em strong del link alt\n'],
  ['`code`', 'code\n'],
  ['a  \nb', 'a\nb\n'],
  ['- a  \n  b', '- a\n  b\n'],
  ['&copy; &#65;', '\u00a9 A\n'],
  ['\ufeffa', 'a\n', RENDER_SKIP_BOM],
  ['*a', 'a\n', RENDER_HEAL],
]);

test('ansi and text: footnotes as numbered notes at the end', () => {
  const options = { dialect: vorn.dialects.default | vorn.parserFlags.PARSE_FOOTNOTES };
  const md = 'a[^x] b[^y] c[^x]\n\n[^y]: second\n    note\n[^x]: first\n\n    more\n';
  // Numbered by first reference; a note's lines are indented to its text.
  assert.equal(vorn.renderToText(md, options), 'a[^1] b[^2] c[^1]\n\n---\n[^1]: first\n\n      more\n[^2]: second\n      note\n');
  const mark = (n) => `${E}[2;34m[^${n}]${E}[22;39m`;
  const note = (n) => `${E}[2;34m[^${n}]:${E}[22;39m `;
  assert.equal(vorn.renderToAnsi(md, options),
    `a${mark(1)} b${mark(2)} c${mark(1)}\n\n${dim(RULE)}\n${note(1)}first\n\n      more\n${note(2)}second\n      note\n`);
});

// Markdown renderer.
table('markdown: blocks', vorn.renderToMarkdown, [
  ['Title\n=====', '# Title\n'],
  ['* a\n* b', '- a\n- b\n'],
  ['* a\n* b\n\nc', '- a\n- b\n\nc\n'],
  ['3) x', '3. x\n'],
  ['- [X] done', '- [x] done\n'],
  ['1. [ ] a\n2. b', '1. [ ] a\n2. b\n'],
  ['    x', '```\nx\n```\n'],
  ['~~~js\nx\n~~~', '~~~js\nx\n~~~\n'],
  ['| a | b |\n|:-|-:|\n| 1 | 2 |', '| a | b |\n| :--- | ---: |\n| 1 | 2 |\n'],
  ['| a |\n|-|\n| `x\\|y` |', '| a |\n| --- |\n| `x\\|y` |\n'],
  ['> [!WARNING]\n> text', '> [!WARNING]\n> text\n'],
  ['::note Hi\nx\n::', '<note title="Hi">\n\nx\n\n</note>\n'],
  ['***', '***\n'],
  ['---\nk: v\n---\n', ''],
  ['<div>\nx\n</div>', ''],
]);

table('markdown: inline', vorn.renderToMarkdown, [
  ['_y_ __x__ ~x~', '<u>y</u> <u><u>x</u></u> ~~x~~\n'],
  ['a  \nb', 'a\\\nb\n'],
  ['&amp; \\*', '& *\n'],
  ['[a](/u "t")', '[a](/u "t")\n'],
  ['[a](/u \'say "x"\')', '[a](/u \'say "x"\')\n'],
  ['[a](</my url>)', '[a](</my url>)\n'],
  ['[a](/my&#32;url)', '[a](</my url>)\n'],
  ['[[Page|label]]', '[label](Page)\n'],
  ['[[Wiki Page]]', '[Wiki Page](<Wiki Page>)\n'],
  ['$x$ $$y$$', '$x$ $$y$$\n'],
  [':badge[new]{c=r}', '<badge>new</badge>\n'],
  ['www.x.org and <a@b.co>', 'www.x.org and <a@b.co>\n'],
]);
