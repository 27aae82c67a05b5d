// Options by name: the options object of every flag-taking function, the
// dialects, the TypeErrors, and that a number still means what it meant.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const vorn = require('../..');

const { flags, parserFlags, dialects } = vorn;

test('each option sets its flag bit', () => {
  const md = '---\ntitle: T\n---\n\uFEFF&copy; `x` <i onclick=a>b</i>\n\n```js\ncode\n```\n';
  const cases = [
    [{ fullDocument: true }, flags.HTML_FULL_DOCUMENT],
    [{ verbatimEntities: true }, flags.HTML_VERBATIM_ENTITIES],
    [{ skipBom: true }, flags.HTML_SKIP_BOM],
    [{ meta: true }, flags.HTML_META],
    [{ heal: true }, flags.RENDER_HEAL],
    [{ safe: true }, flags.HTML_SAFE],
    [{ fullDocument: true, heal: true, verbatimEntities: true }, flags.HTML_FULL_DOCUMENT | flags.RENDER_HEAL | flags.HTML_VERBATIM_ENTITIES],
    [{ fullDocument: false, heal: undefined }, 0],
  ];
  for (const [options, bits] of cases) {
    assert.equal(vorn.renderToHtml(md, options), vorn.renderToHtml(md, bits), JSON.stringify(options));
  }
  assert.equal(vorn.renderToHtml('\uFEFFa', { skipBom: true }), '<p>a</p>\n');
  assert.equal(vorn.renderToHtml('*a', { heal: true }), '<p><em>a</em></p>\n');
});

test('debug prints the parser diagnostics', () => {
  const { spawnSync } = require('node:child_process');
  const table = `|${'a|'.repeat(130)}\n|${'-|'.repeat(130)}\n`;
  const run = (opts) => spawnSync(process.execPath, ['-e',
    `require(${JSON.stringify(require.resolve('../..'))}).renderToHtml(${JSON.stringify(table)}, ${opts})`], { encoding: 'utf8' });
  assert.match(run('{ debug: true }').stderr, /^VORN: Suppressing table \(column_count >128\)$/m);
  assert.equal(run('{ debug: false }').stderr, '');
});

test('dialects: commonmark, gfm, default, or parser flags', () => {
  const md = '_a_ __b__ ~~c~~ www.example.com $x$\n\n| t |\n|---|\n| 1 |\n';
  const cm = vorn.renderToHtml(md, { dialect: 'commonmark' });
  assert.match(cm, /<em>a<\/em> <strong>b<\/strong> ~~c~~ www\.example\.com \$x\$/);
  assert.doesNotMatch(cm, /<table>/);
  const gfm = vorn.renderToHtml(md, { dialect: 'gfm' });
  assert.match(gfm, /<em>a<\/em> <strong>b<\/strong> <del>c<\/del> <a href="http:\/\/www\.example\.com">www\.example\.com<\/a> \$x\$/);
  assert.match(gfm, /<table>/);
  // The default dialect is the module's own, with or without options.
  assert.equal(vorn.renderToHtml(md, { dialect: 'default' }), vorn.renderToHtml(md));
  assert.equal(vorn.renderToHtml(md, {}), vorn.renderToHtml(md));
  assert.match(vorn.renderToHtml(md), /<u>a<\/u>/);
  // A number is a set of parser flags.
  assert.equal(vorn.renderToHtml(md, { dialect: dialects.gfm }), gfm);
  assert.equal(vorn.renderToHtml(md, { dialect: parserFlags.PARSE_STRIKETHROUGH }),
    cm.replace('~~c~~', '<del>c</del>'));
  // Options combine with the dialect.
  assert.equal(vorn.renderToHtml('*a', { dialect: 'commonmark', heal: true }), '<p><em>a</em></p>\n');
});

test('a number second argument works as before', () => {
  const md = '---\ntitle: T\n---\n_x_\n';
  assert.equal(vorn.renderToHtml(md, flags.HTML_FULL_DOCUMENT), vorn.renderToHtml(md, { fullDocument: true }));
  assert.match(vorn.renderToHtml(md, 0), /<u>x<\/u>/);
  // null is no options; another value that is not a number or an options
  // object is refused (it was once read as flags 0).
  assert.equal(vorn.renderToHtml(md, null), vorn.renderToHtml(md));
  assert.throws(() => vorn.renderToHtml(md, 'abc'), { name: 'TypeError', code: 'VORN_INVALID_OPTIONS' });
});

test('the Meta function takes options but not its own trailer flag', () => {
  const md = '_a_\n\n```js\nx\n```\n';
  const plain = vorn.renderToHtmlMeta(md);
  assert.deepEqual(vorn.renderToHtmlMeta(md, 1), plain, 'a number is still ignored');
  assert.deepEqual(vorn.renderToHtmlMeta(md, {}), plain);
  const cm = vorn.renderToHtmlMeta(md, { dialect: 'commonmark' });
  const nul = cm.indexOf(0);
  assert.match(cm.subarray(0, nul).toString(), /^<p><em>a<\/em><\/p>/);
  const [record] = JSON.parse(cm.subarray(nul + 1).toString());
  assert.equal(cm.subarray(record.s, record.e).toString(), 'x\n');
  assert.throws(() => vorn.renderToHtmlMeta(md, { meta: true }), { name: 'TypeError', message: /unknown option "meta"/ });
});

test('unknown options and wrong types throw a TypeError naming them', () => {
  const cases = [
    [{ fulDocument: true }, /renderToHtml: unknown option "fulDocument" \(options: dialect, debug, heal, .*fullDocument/],
    [{ showUrls: true }, /unknown option "showUrls"/],
    [{ heal: 1 }, /option "heal" must be a boolean, got number 1/],
    [{ fullDocument: 'yes' }, /option "fullDocument" must be a boolean, got "yes"/],
    [{ dialect: 'github' }, /option "dialect" must be "commonmark", "gfm", "default" or a number of parser flags, got "github"/],
    [{ dialect: true }, /option "dialect" must be .* got boolean true/],
    [{ dialect: -1 }, /option "dialect" must be a whole number of parser flags, got -1/],
    [{ dialect: 1.5 }, /whole number/],
    [{ dialect: 0x80 }, /option "dialect" has unknown parser flag bits 0x80/],
    [{ dialect: null }, /got null/],
  ];
  for (const [options, message] of cases) {
    const code = /unknown option/.test(message.source) ? 'VORN_UNKNOWN_OPTION' : 'VORN_INVALID_OPTION';
    assert.throws(() => vorn.renderToHtml('x', options), { name: 'TypeError', message, code }, JSON.stringify(options));
  }
});

test('showUrls takes true (inline), "auto" (references, as urlRefs) or false', () => {
  const md = '[a](/x) and <https://y.example>\n';
  const flags = vorn.renderFlags.ansi;
  const rows = [
    // [options, expected plain output]
    [{ showUrls: true }, 'a (/x) and https://y.example\n'],
    [{ showUrls: 'auto' }, 'a[1] and https://y.example\n\n[1]: /x\n'],
    [{ showUrls: false }, 'a and https://y.example\n'],
    [{ urlRefs: true }, 'a[1] and https://y.example\n\n[1]: /x\n'],
    [{ showUrls: 'auto', width: 20 }, 'a[1] and\nhttps://y.example\n\n[1]: /x\n'],
  ];
  for (const [options, expected] of rows)
    assert.equal(vorn.renderToAnsi(md, { plain: true, ...options }), expected, JSON.stringify(options));
  // The named value sets the references' bit, nothing else.
  assert.equal(vorn.renderToAnsi(md, { showUrls: 'auto' }), vorn.renderToAnsi(md, flags.ANSI_URL_REFS));
  assert.deepEqual(vorn.renderToAnsiMeta(md, { showUrls: 'auto' }), vorn.renderToAnsiMeta(md, { urlRefs: true }));
  for (const value of ['Auto', 'yes', '', 1])
    assert.throws(() => vorn.renderToAnsi(md, { showUrls: value }),
      { name: 'TypeError', code: 'VORN_INVALID_OPTION', message: /option "showUrls" must be a boolean or "auto", got/ }, String(value));
  // Other formats have no such option, whatever its value.
  assert.throws(() => vorn.renderToText(md, { showUrls: 'auto' }), { code: 'VORN_UNKNOWN_OPTION' });
  assert.throws(() => vorn.renderToHtml(md, { showUrls: 'auto' }), { code: 'VORN_UNKNOWN_OPTION' });
});

test('argument errors keep their messages and gain codes', () => {
  const cases = [
    [() => vorn.renderToHtml(), 'Expected 1 argument', 'VORN_MISSING_ARGUMENT'],
    [() => vorn.renderToHtml(1, { heal: true }), 'Expected a string or Buffer as the first argument', 'VORN_INVALID_ARGUMENT'],
    [() => vorn.renderToHtmlMeta(), 'Expected 1 argument', 'VORN_MISSING_ARGUMENT'],
    [() => vorn.heal(), 'Expected 1 argument', 'VORN_MISSING_ARGUMENT'],
    [() => vorn.heal(null), 'Expected a string or Buffer as the first argument', 'VORN_INVALID_ARGUMENT'],
  ];
  for (const [fn, message, code] of cases) assert.throws(fn, { name: 'Error', message, code });
});

test('the exports: functions, flag tables, frozen', () => {
  for (const name of ['flags', 'parserFlags', 'dialects']) assert.ok(Object.isFrozen(vorn[name]), name);
  assert.deepEqual(Object.keys(vorn.dialects), ['commonmark', 'gfm', 'default']);
  for (const [name, value] of Object.entries(parserFlags)) {
    assert.ok(value > 0 && (value & (value - 1)) === 0, `${name} is one bit`);
  }
  assert.equal(vorn.renderToHtml.name, 'renderToHtml');
});

test('every renderer takes its options by name, as the same bits', () => {
  const md = '\uFEFF---\ntitle: T\n---\n# Head *x* [l](https://e.com)\n\n_u_ ~~s~~\n\n```js\ncode\n```\n';
  const cases = [
    ['renderToAST', { skipBom: true, heal: true }, flags.RENDER_SKIP_BOM | flags.RENDER_HEAL],
    ['renderToAnsi', { plain: true, showUrls: true }, flags.ANSI_PLAIN | flags.ANSI_SHOW_URLS],
    ['renderToAnsi', { showFrontmatter: true, skipBom: true }, flags.ANSI_SHOW_FRONTMATTER | flags.RENDER_SKIP_BOM],
    ['renderToMeta', { skipBom: true }, flags.RENDER_SKIP_BOM],
    ['renderToText', { skipBom: true }, flags.RENDER_SKIP_BOM],
    ['renderToMarkdown', { skipBom: true, heal: true }, flags.RENDER_SKIP_BOM | flags.RENDER_HEAL],
  ];
  for (const [name, options, bits] of cases) {
    assert.equal(vorn[name](md, options), vorn[name](md, bits), `${name} ${JSON.stringify(options)}`);
    assert.notEqual(vorn[name](md, options), vorn[name](md), `${name}: the options change the output`);
  }
  // The dialect reaches every renderer.
  for (const name of ['renderToAST', 'renderToAnsi', 'renderToText', 'renderToMarkdown']) {
    const table = '| a |\n|---|\n| 1 |\n';
    assert.notEqual(vorn[name](table, { dialect: 'commonmark' }), vorn[name](table), name);
  }
  const ansiMeta = vorn.renderToAnsiMeta('[l](https://e.com)\n\n```\nx\n```\n', { showUrls: true, plain: true });
  assert.match(ansiMeta.subarray(0, ansiMeta.indexOf(0)).toString(), /l \(https:\/\/e\.com\)/);
  assert.throws(() => vorn.renderToText('x', { plain: true }), { name: 'TypeError', message: /renderToText: unknown option "plain"/ });
  assert.throws(() => vorn.renderToAnsiMeta('x', { meta: true }), { name: 'TypeError', message: /unknown option "meta"/ });
});

test('renderFlags names each bit of a format once, under what it means there', () => {
  const { renderFlags, formats } = vorn;
  assert.ok(Object.isFrozen(renderFlags) && Object.isFrozen(renderFlags.html));
  assert.deepEqual(Object.keys(renderFlags), Object.keys(require('../../options').formats));
  for (const [format, bits] of Object.entries(renderFlags)) {
    const values = Object.values(bits);
    assert.equal(new Set(values).size, values.length, `${format}: one name per bit`);
    // The same bits as the options of that format, and each name's value is the global one.
    assert.deepEqual(values.slice().sort((a, b) => a - b),
      Object.values(require('../../options').formats[format].options).sort((a, b) => a - b), format);
    for (const [name, value] of Object.entries(bits)) assert.equal(flags[name], value, `${format}.${name}`);
  }
  // 0x2 is verbatim entities in HTML, not the byte-order-mark skip it is elsewhere.
  assert.equal(renderFlags.html.RENDER_SKIP_BOM, undefined);
  assert.equal(renderFlags.html.HTML_VERBATIM_ENTITIES, 0x2);
  assert.equal(vorn.renderToHtml('\uFEFF&copy;', renderFlags.html.HTML_SKIP_BOM), '<p>\u00a9</p>\n');
  assert.equal(vorn.renderToText('\uFEFFa', renderFlags.text.RENDER_SKIP_BOM), 'a\n');
  assert.equal(formats, undefined, 'the option tables stay internal');
});
