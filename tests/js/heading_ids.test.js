// Heading ids agree across the HTML, the AST and the metadata, and stay off
// unless asked for.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vorn = require('../..');
const { readCases } = require('./support/fixture_cases.js');

// Cases whose ids depend on earlier headings, or whose braces the Markdown
// output cannot keep apart, live outside the shared render fixtures.
const FIXTURES = path.join(__dirname, '..', 'fixtures', 'headings', 'ids.txt');
for (const c of readCases(FIXTURES)) {
  const m = /^(.*?)\s*\[([A-Z_|]+)\]$/.exec(c.header);
  const flags = m ? m[2].split('|').reduce((f, name) => {
    if (!(name in vorn.flags)) throw new Error(`${FIXTURES}:${c.line}: unknown flag ${name}`);
    return f | vorn.flags[name];
  }, 0) : 0;
  test(`ids.txt:${c.line}: ${m ? m[1] : c.header}`, () => {
    assert.equal(vorn.renderToHtml(c.input, flags), c.expected);
  });
}

const DOC = [
  '# Hello, World!', '## Hello World', '# Title {#intro .lead}', '# Intro', '#',
  '# x <b>y</b> ![alt](i.png) `c` &amp; $m$', 'Setext\nline\n===', '> # Quoted', '- # In a list',
  '| a |\n|---|\n| b |', '# Ünïcödé 🎉',
].join('\n\n');

function htmlIds(html) {
  return [...html.matchAll(/<h[1-6](?: id="([^"]*)")?/g)].map((m) => m[1]);
}

function astIds(nodes, out = []) {
  for (const n of nodes) {
    if (!Array.isArray(n)) continue;
    if (/^h[1-6]$/.test(n[0])) out.push(n[1].id);
    astIds(n.slice(2), out);
  }
  return out;
}

test('the HTML, the AST and the metadata give every heading the same id', () => {
  const html = htmlIds(vorn.renderToHtml(DOC, { headingIds: true }));
  const ast = astIds(JSON.parse(vorn.renderToAST(DOC, { headingIds: true })).nodes);
  const meta = JSON.parse(vorn.renderToMeta(DOC, { headingIds: true })).headings.map((h) => h.id);
  assert.deepEqual(html, ['hello-world', 'hello-world-1', 'intro', 'intro-1', 'section', 'x-y--c--m',
    'setext-line', 'quoted', 'in-a-list', 'ünïcödé-']);
  assert.deepEqual(ast, html);
  assert.deepEqual(meta, html);
});

test('without headingIds only a heading attribute block gives an id', () => {
  assert.deepEqual(htmlIds(vorn.renderToHtml(DOC)), [undefined, undefined, 'intro', undefined, undefined,
    undefined, undefined, undefined, undefined, undefined]);
  assert.deepEqual(astIds(JSON.parse(vorn.renderToAST(DOC)).nodes), htmlIds(vorn.renderToHtml(DOC)));
  for (const h of JSON.parse(vorn.renderToMeta(DOC)).headings) assert.equal('id' in h, false);
});

test('the attribute block is not heading text in any output', () => {
  const md = '# Title {#intro .lead}\n';
  assert.equal(vorn.renderToText(md), 'Title\n');
  assert.equal(vorn.renderToMarkdown(md), md);
  assert.equal(JSON.parse(vorn.renderToMeta(md)).headings[0].text, 'Title');
  assert.deepEqual(JSON.parse(vorn.renderToAST(md)).nodes, [['h1', { id: 'intro', class: 'lead' }, 'Title']]);
  // CommonMark has no attribute blocks: the braces are text there.
  assert.equal(vorn.renderToHtml(md, { dialect: 'commonmark' }), '<h1>Title {#intro .lead}</h1>\n');
});

test('heading ids survive a parse of many headings with the same text', () => {
  const md = Array.from({ length: 300 }, () => '# Same').join('\n');
  const ids = htmlIds(vorn.renderToHtml(md, { headingIds: true }));
  assert.equal(new Set(ids).size, 300);
  assert.equal(ids[299], 'same-299');
});

test('a heading longer than the output buffer gets its id, after output still buffered', () => {
  const text = Array.from({ length: 1500 }, (_, k) => `Word${k}`).join(' ');
  const id = text.toLowerCase().replace(/ /g, '-');
  for (const before of ['', 'para', 'x'.repeat(4080), 'y'.repeat(6000)]) {
    const md = (before ? before + '\n\n' : '') + `## ${text}\n\nafter *x*\n`;
    assert.equal(vorn.renderToHtml(md, { headingIds: true }),
      (before ? `<p>${before}</p>\n` : '') + `<h2 id="${id}">${text}</h2>\n<p>after <em>x</em></p>\n`);
  }
});
