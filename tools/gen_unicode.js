#!/usr/bin/env node
// Writes parser/unicode_tables.inc (whitespace, punctuation and case-folding
// tables) from the pinned Unicode data package, checking every table first.
// Usage: node tools/gen_unicode.js [output path]
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { hex, emitArray } = require('./c_table');

const PACKAGE = '@unicode/unicode-15.1.0';
const PINNED_VERSION = '2.1.0';
const RANGE_START = 0x40000000;  // bit 30: first code point of a range
const RANGE_END = 0x80000000;    // bit 31: last code point of a range
const CP_MASK = 0xffffff;

function fail(message) {
  console.error(`gen_unicode: ${message}`);
  process.exit(1);
}

function check(cond, message) {
  if (!cond) fail(message);
}

const root = path.resolve(__dirname, '..');
const pkgDir = path.join(root, 'node_modules', ...PACKAGE.split('/'));

async function load(rel) {
  const file = path.join(pkgDir, rel);
  check(fs.existsSync(file), `${file} missing (run npm install)`);
  return (await import(require('node:url').pathToFileURL(file).href)).default;
}

// A sorted set of code points as words: runs of consecutive code points
// become a start/end pair, lone code points a single word.
function setWords(cps) {
  const words = [];
  let ranges = 0;
  let singles = 0;
  for (let i = 0; i < cps.length;) {
    let j = i;
    while (j + 1 < cps.length && cps[j + 1] === cps[j] + 1) j++;
    if (j > i) {
      words.push((cps[i] | RANGE_START) >>> 0, (cps[j] | RANGE_END) >>> 0);
      ranges++;
    } else {
      words.push(cps[i]);
      singles++;
    }
    i = j + 1;
  }
  return { words, ranges, singles };
}

function sameTail(a, b) {
  for (let i = 1; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

// Fold entries [key, [cp...]] (all of one result length) as key words and
// values. A run of consecutive keys shifted by one common delta (other than
// 1) becomes a range; so does a run of keys two apart that each fold to the
// next code point (alternating upper/lower pairs). Only the first result
// code point follows the key; the rest must be equal along a run.
function foldWords(entries) {
  const keys = [];
  const values = [];
  for (let i = 0; i < entries.length;) {
    const [k, v] = entries[i];
    const delta = v[0] - k;
    const step = delta === 1 ? 2 : 1;
    let j = i;
    while (j + 1 < entries.length) {
      const [nk, nv] = entries[j + 1];
      if (nk !== entries[j][0] + step || nv[0] - nk !== delta || !sameTail(nv, v)) break;
      j++;
    }
    if (j > i) {
      keys.push((k | RANGE_START) >>> 0, (entries[j][0] | RANGE_END) >>> 0);
      values.push(...v, ...entries[j][1]);
    } else {
      keys.push(k);
      values.push(...v);
    }
    i = j + 1;
  }
  return { keys, values };
}

// Mirrors the C++ lookup: binary search; a range-end word stands for its range.
function lookup(words, cp) {
  let lo = 0;
  let hi = words.length - 1;
  while (lo <= hi) {
    let mid = (lo + hi) >> 1;
    if (words[mid] & RANGE_END) mid--;
    const start = words[mid] & CP_MASK;
    const end = words[mid] & RANGE_START ? words[mid + 1] & CP_MASK : start;
    if (cp < start) hi = mid - 1;
    else if (cp > end) lo = (words[mid] & RANGE_START ? mid + 2 : mid + 1);
    else return mid;
  }
  return -1;
}

function foldOf(table, width, cp) {
  const i = lookup(table.keys, cp);
  if (i < 0) return null;
  const out = table.values.slice(i * width, i * width + width);
  const w = table.keys[i];
  if (w & RANGE_START) {
    const f = w & CP_MASK;
    const v = out[0];
    if (v === f + 1) out[0] = (cp - f) % 2 === 0 ? cp + 1 : cp;
    else out[0] = cp + (v - f);
  }
  return out;
}

function checkWords(name, words, count) {
  check(words.length === count, `${name}: ${words.length} words, expected ${count}`);
  let prev = -1;
  for (let i = 0; i < words.length; i++) {
    const w = words[i];
    const cp = w & CP_MASK;
    check((w & ~(CP_MASK | RANGE_START | RANGE_END)) === 0, `${name}[${i}]: stray bits`);
    check(cp <= 0x10ffff, `${name}[${i}]: code point out of range`);
    check(cp > prev, `${name}[${i}]: not sorted`);
    check(!((w & RANGE_START) && (w & RANGE_END)), `${name}[${i}]: both range bits`);
    if (w & RANGE_START) {
      check(i + 1 < words.length && (words[i + 1] & RANGE_END), `${name}[${i}]: open range`);
    }
    if (w & RANGE_END) check(i > 0 && (words[i - 1] & RANGE_START), `${name}[${i}]: stray end`);
    prev = cp;
  }
}

function checkSet(name, words, cps) {
  const members = new Set(cps);
  for (let cp = 0; cp <= 0x10ffff; cp++) {
    check((lookup(words, cp) >= 0) === members.has(cp), `${name}: U+${hex(cp)} misclassified`);
  }
}

// Mirrors case_fold: the first table that holds the code point decides.
function checkFolds(tables, entries) {
  const map = new Map(entries.flat());
  for (let cp = 0; cp <= 0x10ffff; cp++) {
    let got = [cp];
    for (let i = 0; i < tables.length; i++) {
      const hit = foldOf(tables[i], i + 1, cp);
      if (hit) {
        got = hit;
        break;
      }
    }
    const want = map.get(cp) || [cp];
    check(got.join() === want.join(), `fold: U+${hex(cp)} folds to ${got} instead of ${want}`);
  }
}

async function main() {
  const version = JSON.parse(fs.readFileSync(path.join(pkgDir, 'package.json'), 'utf8')).version;
  check(version === PINNED_VERSION, `${PACKAGE} is ${version}, expected ${PINNED_VERSION}`);

  const zs = (await load('General_Category/Space_Separator/code-points.mjs')).slice().sort((a, b) => a - b);
  const p = await load('General_Category/Punctuation/code-points.mjs');
  const s = await load('General_Category/Symbol/code-points.mjs');
  const common = await load('Case_Folding/C/code-points.mjs');
  const full = await load('Case_Folding/F/code-points.mjs');

  const space = setWords(zs);
  checkWords('whitespace', space.words, 8);
  const expectZs = [0x20, 0xa0, 0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006,
    0x2007, 0x2008, 0x2009, 0x200a, 0x202f, 0x205f, 0x3000];
  check(zs.join() === expectZs.join(), 'whitespace: Zs is not the expected 17 code points');

  const punctCps = [...new Set([...p, ...s])].sort((a, b) => a - b);
  const punct = setWords(punctCps);
  checkWords('punctuation', punct.words, 576);
  check(punct.ranges === 237 && punct.singles === 102,
    `punctuation: ${punct.ranges} ranges and ${punct.singles} singles, expected 237 and 102`);
  check(punctCps.length === 8617, `punctuation: ${punctCps.length} code points, expected 8617`);
  const head = [[0x21, 0x2f], [0x3a, 0x40], [0x5b, 0x60], [0x7b, 0x7e], [0xa1, 0xa9]];
  head.forEach(([a, b], i) => {
    check((punct.words[2 * i] & CP_MASK) === a && (punct.words[2 * i + 1] & CP_MASK) === b &&
      (punct.words[2 * i] & RANGE_START), `punctuation: range ${i} is not U+${hex(a)}-U+${hex(b)}`);
  });
  const n = punct.words.length;
  check(punct.words[n - 2] === ((0x1fb94 | RANGE_START) >>> 0) &&
    punct.words[n - 1] === ((0x1fbca | RANGE_END) >>> 0), 'punctuation: last range is not U+1FB94-U+1FBCA');

  // Full case folding: the C (common) and F (full) statuses.
  const byLength = [[], [], []];
  for (const [k, v] of common) {
    check(typeof v === 'number', `fold: common entry U+${hex(k)} is not one code point`);
    byLength[0].push([k, [v]]);
  }
  for (const [k, v] of full) {
    check(Array.isArray(v) && v.length >= 2 && v.length <= 3, `fold: full entry U+${hex(k)} has bad length`);
    check(!common.has(k), `fold: U+${hex(k)} has both statuses`);
    byLength[v.length - 1].push([k, v]);
  }
  const foldCounts = [283, 52, 16];
  const folds = byLength.map((entries, i) => {
    entries.sort((a, b) => a[0] - b[0]);
    const table = foldWords(entries);
    checkWords(`fold to ${i + 1}`, table.keys, foldCounts[i]);
    check(table.values.length === foldCounts[i] * (i + 1), `fold to ${i + 1}: value count`);
    for (const v of table.values) check(v >= 0 && v <= 0x10ffff, `fold to ${i + 1}: value out of range`);
    return table;
  });

  // Every code point decoded back through the lookups equals the source data.
  checkSet('whitespace', space.words, zs);
  checkSet('punctuation', punct.words, punctCps);
  checkFolds(folds, byLength);

  const out = [
    `// Generated by tools/gen_unicode.js from ${PACKAGE}@${version} — do not edit`,
    '// Words sorted by code point: bits 0-23 the code point; bit 30 starts a range',
    '// whose last code point is the next word, which carries bit 31.',
    '',
    '// General category Zs.',
    emitArray('WHITESPACE_TABLE', space.words, 8),
    '// General categories P* and S*.',
    emitArray('PUNCTUATION_TABLE', punct.words, 6),
    '// Full case folding (statuses C and F), by result length; values hold the',
    "// fold of each key word's code point, one to three code points per word.",
    emitArray('FOLD1_KEYS', folds[0].keys, 6),
    emitArray('FOLD1_VALUES', folds[0].values, 6),
    emitArray('FOLD2_KEYS', folds[1].keys, 6),
    emitArray('FOLD2_VALUES', folds[1].values, 6),
    emitArray('FOLD3_KEYS', folds[2].keys, 6),
    emitArray('FOLD3_VALUES', folds[2].values, 6),
  ].join('\n');

  const target = process.argv[2] ? path.resolve(process.argv[2]) : path.join(root, 'parser', 'unicode_tables.inc');
  fs.writeFileSync(target, out);
}

main().catch((err) => fail(err.stack || String(err)));
