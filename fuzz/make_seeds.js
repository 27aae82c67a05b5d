#!/usr/bin/env node
// Writes the seed corpus fuzz/corpus/ from the CommonMark examples: each
// seed is the 4-byte prefix the targets read (parser flags 0x8F7F0C: the default dialect with footnotes, no stop,
// renderer flags 0) followed by one example's Markdown. Only the example-*
// seeds are rewritten: named seeds (regressions found by fuzzing) stay.
'use strict';
const fs = require('node:fs');
const path = require('node:path');

const examples = require('commonmark-spec').tests;
const dir = path.join(__dirname, 'corpus');
fs.mkdirSync(dir, { recursive: true });
for (const name of fs.readdirSync(dir)) {
  if (name.startsWith('example-')) fs.rmSync(path.join(dir, name));
}
const prefix = Buffer.from([0x0c, 0x7f, 0x8f, 0x00]);
for (const ex of examples) {
  const name = `example-${String(ex.number).padStart(3, '0')}`;
  fs.writeFileSync(path.join(dir, name), Buffer.concat([prefix, Buffer.from(ex.markdown.replace(/→/g, '\t'), 'utf8')]));
}
console.log(`${examples.length} seeds in ${dir}`);
