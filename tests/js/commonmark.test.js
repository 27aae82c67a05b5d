// CommonMark conformance: renders every example of the commonmark-spec
// package with the CLI (no extensions) and with the module's "commonmark"
// dialect, and reports the pass count per section. Every example must match.
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const EXPECTED_EXAMPLES = 652;
const ROOT = path.join(__dirname, '..', '..');
const CLI = path.join(ROOT, 'build', process.platform === 'win32' ? 'vorn.exe' : 'vorn');

const BLOCK_TAGS = 'li|ul|ol|blockquote|p|h[1-6]|hr|pre|table|thead|tbody|tr|th|td';
const BEFORE_TAG = new RegExp(`\\s*\\n\\s*(</?(?:${BLOCK_TAGS})\\b[^>]*>)`, 'g');
const AFTER_TAG = new RegExp(`(</?(?:${BLOCK_TAGS})\\b[^>]*>)\\s*\\n\\s*`, 'g');

// Line breaks around block-level tags, the ends, and the slash of void
// elements ("<hr />" and "<hr>") are insignificant; everything else (code
// block content included) is compared as is.
function normalise(html) {
  return html.replace(/\r\n?/g, '\n').replace(/\s*\/>/g, '>')
    .replace(BEFORE_TAG, '$1').replace(AFTER_TAG, '$1').trim();
}

// The package writes tabs as "→" in its examples.
function untab(s) {
  return s.replace(/\u2192/g, '\t');
}

function renderCli(markdown) {
  const r = spawnSync(CLI, ['--parse-flags', '0'], { input: markdown, encoding: 'utf8' });
  if (r.error) throw r.error;
  return { html: r.stdout, status: r.status };
}

function renderModule(markdown) {
  return { html: require('../..').renderToHtml(markdown, { dialect: 'commonmark' }), status: 0 };
}

function conformance(label, render) {
  const examples = require('commonmark-spec').tests;
  const sections = new Map();
  let ran = 0;
  let passed = 0;
  for (const ex of examples) {
    const { html, status } = render(untab(ex.markdown));
    ran++;
    const ok = status === 0 && normalise(html) === normalise(untab(ex.html));
    if (ok) passed++;
    let s = sections.get(ex.section);
    if (!s) sections.set(ex.section, (s = { pass: 0, total: 0, failed: [] }));
    s.total++;
    if (ok) s.pass++;
    else s.failed.push(ex.number);
  }
  const rows = [];
  for (const [name, s] of sections)
    rows.push(`${String(s.pass).padStart(4)}/${String(s.total).padEnd(4)} ${name}` +
      (s.failed.length ? `  (failing: ${s.failed.join(' ')})` : ''));
  console.log(`CommonMark (${label}) ${passed}/${ran} examples pass\n${rows.join('\n')}`);

  assert.strictEqual(ran, EXPECTED_EXAMPLES, 'every example was rendered');
  assert.strictEqual(passed, ran, 'every example matches');
}

test('CommonMark examples through the CLI', () => {
  assert.ok(fs.existsSync(CLI), `${CLI} is built`);
  conformance('CLI --parse-flags 0', renderCli);
});

test('CommonMark examples through renderToHtml(md, { dialect: "commonmark" })', () => {
  conformance('renderToHtml, dialect commonmark', renderModule);
});
