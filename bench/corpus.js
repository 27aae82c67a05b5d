#!/usr/bin/env node
// Writes the benchmark corpus to bench/corpus/: commonmark.md (the text of the
// CommonMark reference document repeated to about 10 MB), docs.md (real
// documentation: the Node.js API pages repeated to about 16 MB) and mixed.md
// (generated documents with lists, tables, code and links, about 10 MB).
// Deterministic for a given machine.
'use strict';
const fs = require('node:fs');
const path = require('node:path');

const TARGET = 10 * 1024 * 1024;
const DOCS_TARGET = 16 * 1024 * 1024;
const dir = path.join(__dirname, 'corpus');
// Debian's nodejs package ships the Markdown sources of the API pages here;
// without them the Markdown files of the installed npm packages stand in.
const NODE_DOCS = '/usr/share/doc/nodejs/api';

function repeatTo(text, bytes) {
  const parts = [];
  let size = 0;
  while (size < bytes) {
    parts.push(text);
    size += Buffer.byteLength(text);
  }
  return parts.join('\n');
}

// Small linear congruential generator so the corpus is the same every run.
function rng(seed) {
  let s = seed >>> 0;
  return () => {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    return s / 4294967296;
  };
}

const WORDS = ('the of and to in is that for it as with was on be at by this had not are but from or have an they ' +
  'which one you were all we her she there would their will when who him been has more if no out so said what up ' +
  'its about than into them can only other new some could time these two may then do first any my now such like ' +
  'parser render stream buffer token markdown heading table column value index offset').split(' ');

function mixedDocument(rand) {
  const word = () => WORDS[Math.floor(rand() * WORDS.length)];
  const sentence = (n) => {
    const w = [];
    for (let i = 0; i < n; i++) {
      let x = word();
      const r = rand();
      if (r < 0.04) x = `*${x}*`;
      else if (r < 0.06) x = `**${x}**`;
      else if (r < 0.08) x = `\`${x}()\``;
      else if (r < 0.10) x = `[${x}](https://example.com/${x}?q=${Math.floor(rand() * 100)})`;
      else if (r < 0.11) x = `https://www.example.org/${x}`;
      w.push(x);
    }
    const s = w.join(' ');
    return s[0].toUpperCase() + s.slice(1) + '.';
  };
  const out = [];
  out.push(`# ${sentence(4)}\n`);
  for (let section = 0; section < 6; section++) {
    out.push(`## ${sentence(3)}\n`);
    out.push(sentence(25) + ' ' + sentence(18) + '\n' + sentence(22) + '\n');
    const kind = Math.floor(rand() * 5);
    if (kind === 0) {
      for (let i = 0; i < 5; i++) out.push(`- ${sentence(8)}`);
      out.push('');
    } else if (kind === 1) {
      for (let i = 1; i <= 4; i++) out.push(`${i}. ${sentence(10)}\n   - [${i % 2 ? 'x' : ' '}] ${sentence(5)}`);
      out.push('');
    } else if (kind === 2) {
      out.push('| Name | Value | Notes |\n|:-----|------:|:-----:|');
      for (let i = 0; i < 6; i++) out.push(`| ${word()} | ${Math.floor(rand() * 1000)} | ${sentence(4)} |`);
      out.push('');
    } else if (kind === 3) {
      out.push('```js\nfunction f(a, b) {\n  return a < b ? a : b; // <min>\n}\nconst x = f(1, 2) && "s";\n```\n');
    } else {
      out.push(`> ${sentence(15)}\n> ${sentence(12)}\n`);
    }
  }
  out.push(`See [the reference][ref] and <https://example.net/${word()}>.\n\n[ref]: https://example.com/ref "Title"\n`);
  return out.join('\n');
}

// Every .md file under `top`, sorted, skipping the corpus itself.
function markdownFiles(top) {
  const found = [];
  const walk = (d) => {
    for (const e of fs.readdirSync(d, { withFileTypes: true }).sort((a, b) => (a.name < b.name ? -1 : 1))) {
      const p = path.join(d, e.name);
      if (e.isDirectory()) walk(p);
      else if (e.isFile() && e.name.endsWith('.md')) found.push(p);
    }
  };
  if (fs.existsSync(top)) walk(top);
  return found;
}

function docsText() {
  let files = markdownFiles(NODE_DOCS);
  if (files.length === 0) files = markdownFiles(path.join(__dirname, '..', 'node_modules'));
  return files.map((f) => fs.readFileSync(f, 'utf8')).join('\n');
}

function main() {
  fs.mkdirSync(dir, { recursive: true });
  const textPath = require.resolve('commonmark-spec/spec.txt');
  // The CommonMark text, with its example fences turned into ordinary code fences.
  const text = fs.readFileSync(textPath, 'utf8').replace(/^`{32} example.*$|^`{32}$/gm, '```');
  fs.writeFileSync(path.join(dir, 'commonmark.md'), repeatTo(text, TARGET));
  fs.writeFileSync(path.join(dir, 'docs.md'), repeatTo(docsText(), DOCS_TARGET));
  const rand = rng(12345);
  const docs = [];
  let size = 0;
  while (size < TARGET) {
    const d = mixedDocument(rand);
    docs.push(d);
    size += Buffer.byteLength(d) + 1;
  }
  fs.writeFileSync(path.join(dir, 'mixed.md'), docs.join('\n'));
}

if (require.main === module) main();
module.exports = { dir, main };
