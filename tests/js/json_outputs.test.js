// renderToAST and renderToMeta give valid JSON for every CommonMark example, fixture and
// hostile front matter; the AST's paragraph text matches the HTML's and renderToText.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vorn = require('../..');

const examples = require('commonmark-spec').tests.map((ex) => ex.markdown.replace(/\u2192/g, '\t'));

function fixtureInputs() {
  const dir = path.join(__dirname, '..', 'fixtures', 'render');
  const inputs = [];
  for (const f of fs.readdirSync(dir).filter((n) => n.endsWith('.txt'))) {
    // Every chunk between "." lines, headers and expected output included:
    // more documents than the cases, all of them Markdown.
    const text = fs.readFileSync(path.join(dir, f), 'utf8');
    inputs.push(text, ...text.split(/^\.$/m));
  }
  return inputs;
}

// Front matter bodies that once broke the JSON or the time.
function hostileYaml() {
  const numbers = ['1', '-1', '+1', '007', '.5', '1.', '-.5', '1e3', '-0', '0x1F', '1_000', '0o7',
    '.inf', '-.Inf', '.NaN', '12:30', '3.14', '1,000', '--1', '-'];
  const out = [
    'a: "q\\"uote\\\\ back"', "a: 'it''s'", 'a: "\\x01\\x1f\\0\\t\\u2028"', 'a: "\\uD800"',
    '"k\\u0001": 1', "'\u0007': x", 'a: &x 1\nb: *x', 'a: &x [1, &y {k: v}]\nb: [*x, *y]',
    'a: *undefined', 'a: &r [*r]', 'a: 1\n---\nb: 2', 'a: 1\n...\n---\nc: 3', '!!map {a: 1}',
    'a: !!str 1\nb: !!int "2"\nc: !custom x', 'a: \uD800 lone', 'a: |\n  x\n  y\n', 'a: >-\n  true',
    'a: [1, 2', 'a: {b: ', '? [k]\n: v', 'a: 1\n? complex\n: 2', '- list', 'plain', '',
    '[', '{a: 1, a: 2}', 'a: ' + '['.repeat(100) + ']'.repeat(100),
    'a: ' + '{k: '.repeat(70) + 'x' + '}'.repeat(70),
    'a: ' + '['.repeat(100000) + ']'.repeat(100000),
    Array.from({ length: 80 }, (_, i) => ' '.repeat(i) + 'k:').join('\n'),
    'a: &a [x, x, x, x, x, x, x, x, x, x]\n' + Array.from({ length: 12 }, (_, i) =>
      `b${i}: &b${i} [${Array(10).fill(i ? `*b${i - 1}` : '*a').join(', ')}]`).join('\n'),
    'n: [' + numbers.join(', ') + ']', numbers.map((n, i) => `k${i}: ${n}`).join('\n'),
    'a: "\u00e9\u2603\u{1F600}"', 'a: 1\n\tb: 2',
  ];
  return out;
}

function documentsFor(yaml) {
  return [
    `---\n${yaml}\n---\n# T\n`,
    `::card\n---\n${yaml}\n---\nx\n::\n`,
    `---\n${yaml}\n---\n::card{:p=${JSON.stringify(yaml).slice(0, 40)}}\n---\n${yaml}\n---\n::\n`,
  ];
}

function assertJson(fn, input) {
  const out = fn(input);
  assert.ok(out.endsWith('\n'), 'ends with a line feed');
  try {
    return JSON.parse(out);
  } catch (err) {
    assert.fail(`${fn.name}(${JSON.stringify(input).slice(0, 200)}): ${err.message}\n${out.slice(0, 400)}`);
  }
}

test('every CommonMark example and fixture gives valid JSON', () => {
  for (const md of [...examples, ...fixtureInputs()]) {
    for (const flags of [0, vorn.flags.RENDER_HEAL]) {
      assertJson((s) => vorn.renderToAST(s, flags), md);
      assertJson((s) => vorn.renderToMeta(s, flags), md);
    }
  }
});

test('hostile front matter gives valid JSON everywhere', () => {
  for (const yaml of hostileYaml()) {
    for (const md of documentsFor(yaml)) {
      const tree = assertJson(vorn.renderToAST, md);
      assert.equal(typeof tree.frontmatter, 'object');
      const meta = assertJson(vorn.renderToMeta, md);
      assert.ok(Array.isArray(meta.headings));
      // The HTML reads the same YAML for props and the head.
      vorn.renderToHtml(md);
      vorn.renderToHtml(md, vorn.flags.HTML_FULL_DOCUMENT);
    }
  }
});

test('deep flow nesting is refused, not read, in every renderer', () => {
  const deep = '['.repeat(30000) + ']'.repeat(30000);
  const props = `::card\n---\na: ${deep}\nb: 1\n---\nx\n::\n`;
  assert.equal(vorn.renderToHtml(props), '<card>\n<p>x</p>\n</card>\n');
  const head = vorn.renderToHtml(`---\ntitle: ${deep}\n---\nx\n`, vorn.flags.HTML_FULL_DOCUMENT);
  assert.ok(head.includes('<title></title>'));
  assert.deepEqual(JSON.parse(vorn.renderToAST(props)).nodes, [['card', {}, ['p', {}, 'x']]]);
  assert.deepEqual(JSON.parse(vorn.renderToMeta(`---\na: ${deep}\n---\n`)), { headings: [] });
});

// Plain text of the HTML paragraphs: tags and comments dropped, the four
// escapes the renderer writes turned back.
function htmlParagraphs(html) {
  const texts = [];
  for (const m of html.matchAll(/<p>([\s\S]*?)<\/p>/g)) {
    texts.push(m[1].replace(/<!--[\s\S]*?-->|<!\[CDATA\[[\s\S]*?\]\]>|<\?[\s\S]*?\?>/g, '').replace(/<[^>]*>/g, '')
      .replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"').replace(/&amp;/g, '&'));
  }
  return texts;
}

// Text content of an AST node; raw HTML, comments and images hold none.
function astText(node) {
  if (typeof node === 'string') return node;
  const [tag, , ...children] = node;
  if (tag === null || tag === 'html_inline' || tag === 'img') return '';
  if (tag === 'br') return '\n';
  return children.map(astText).join('');
}

function astParagraphs(nodes, out = []) {
  for (const n of nodes) {
    if (typeof n === 'string') continue;
    if (n[0] === 'p') out.push(n.slice(2).map(astText).join(''));
    else if (n[0] !== 'pre') astParagraphs(n.slice(2), out);
  }
  return out;
}

test('AST paragraph text equals the plain text of the HTML paragraphs', () => {
  let compared = 0;
  for (const md of examples) {
    const html = vorn.renderToHtml(md);
    // Paragraphs inside raw HTML blocks are not the renderer's own.
    if (/<p>[\s\S]*<p>|<pre>[\s\S]*<p>/.test(html) && html.includes('<pre')) continue;
    const want = htmlParagraphs(html);
    const got = astParagraphs(JSON.parse(vorn.renderToAST(md)).nodes);
    if (want.length !== got.length) continue;  // raw HTML holding "<p>" text
    for (let i = 0; i < got.length; i++) {
      // A raw tag with quoted attributes may hold ">"; the regex cannot strip it.
      if (/<[a-zA-Z][^>]*["']/.test(html)) continue;
      assert.equal(got[i], want[i], JSON.stringify(md) + "\n" + html);
      compared++;
    }
  }
  assert.ok(compared > 300, `compared ${compared} paragraphs`);
});

// Text content as the plain-text renderer writes it: image alt text too.
function astPlainText(node) {
  if (typeof node === 'string') return node;
  const [tag, props, ...children] = node;
  if (tag === null || tag === 'html_inline') return '';
  if (tag === 'img') return props.alt || '';
  if (tag === 'br') return '\n';
  return children.map(astPlainText).join('');
}

test('a one-paragraph document: AST text equals renderToText', () => {
  let compared = 0;
  for (const md of examples) {
    const nodes = JSON.parse(vorn.renderToAST(md)).nodes;
    if (nodes.length !== 1 || nodes[0][0] !== 'p') continue;
    assert.equal(nodes[0].slice(2).map(astPlainText).join(''), vorn.renderToText(md).replace(/\n$/, ''),
      JSON.stringify(md));
    compared++;
  }
  assert.ok(compared > 300, `compared ${compared} documents`);
});

test('registration order and the examples of the README', () => {
  const native = require('../../build/vorn.node');
  assert.deepEqual(Object.getOwnPropertyNames(native).slice(0, 9),
    ['renderToHtml', 'renderToHtmlMeta', 'renderToAST', 'renderToAnsi', 'renderToAnsiMeta', 'renderToMeta',
      'renderToText', 'renderToMarkdown', 'heal']);
  assert.equal(vorn.renderToAST('# Hi *there*'),
    '{"nodes":[["h1",{},"Hi ",["em",{},"there"]]],"frontmatter":{},"meta":{}}\n');
  assert.equal(vorn.renderToMeta('---\ntitle: Notes\ntags: [a, b]\n---\n# Intro\n## Details\n'),
    '{"title":"Notes","tags":["a","b"],"headings":[{"level":1,"text":"Intro"},{"level":2,"text":"Details"}]}\n');
});
