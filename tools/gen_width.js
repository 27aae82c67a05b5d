#!/usr/bin/env node
// Writes render/common/width_table.inc, the columns a terminal gives each
// code point (0 for marks and format characters, 2 for East Asian wide and
// fullwidth characters and emoji shown as pictures, 1 otherwise), from the
// pinned Unicode data package, checking the table first.
// Usage: node tools/gen_width.js [output path]
//
// The data package has no East_Asian_Width property, so the wide set is put
// together from what it has: the blocks that East Asian Width gives W or F
// throughout (CJK, kana, Hangul syllables, Yi, Tangut, ...), the fullwidth
// part of Halfwidth_And_Fullwidth_Forms, the ideographic planes 2 and 3,
// and Emoji_Presentation (the emoji a terminal draws two columns wide).
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { hex, emitArray } = require('./c_table');

const PACKAGE = '@unicode/unicode-15.1.0';
const PINNED_VERSION = '2.1.0';
const WIDE_BIT = 0x80000000;  // on an end word: the range is two columns wide

function fail(message) {
  console.error(`gen_width: ${message}`);
  process.exit(1);
}

function check(cond, message) {
  if (!cond) fail(message);
}

const root = path.resolve(__dirname, '..');
const pkgDir = path.join(root, 'node_modules', ...PACKAGE.split('/'));

async function load(rel) {
  const file = path.join(pkgDir, rel, 'code-points.mjs');
  check(fs.existsSync(file), `${file} missing (run npm install)`);
  return (await import(require('node:url').pathToFileURL(file).href)).default;
}

// Blocks East Asian Width gives W or F as a whole (their unassigned code
// points included, as terminals reserve two columns for them too).
const WIDE_BLOCKS = [
  'CJK_Radicals_Supplement', 'Kangxi_Radicals', 'Ideographic_Description_Characters',
  'CJK_Symbols_And_Punctuation', 'Hiragana', 'Katakana', 'Bopomofo', 'Hangul_Compatibility_Jamo',
  'Kanbun', 'Bopomofo_Extended', 'CJK_Strokes', 'Katakana_Phonetic_Extensions',
  'Enclosed_CJK_Letters_And_Months', 'CJK_Compatibility', 'CJK_Unified_Ideographs_Extension_A',
  'CJK_Unified_Ideographs', 'Yi_Syllables', 'Yi_Radicals', 'Hangul_Jamo_Extended_A',
  'Hangul_Syllables', 'CJK_Compatibility_Ideographs', 'Vertical_Forms', 'CJK_Compatibility_Forms',
  'Small_Form_Variants', 'Ideographic_Symbols_And_Punctuation', 'Tangut', 'Tangut_Components',
  'Khitan_Small_Script', 'Tangut_Supplement', 'Kana_Extended_B', 'Kana_Supplement',
  'Kana_Extended_A', 'Small_Kana_Extension', 'Nushu', 'Enclosed_Ideographic_Supplement',
];

// Wide or fullwidth code points outside those blocks and the emoji.
const WIDE_EXTRA = [
  [0x1100, 0x115f],  // Hangul leading consonants (the vowels and trailers join them: 0)
  [0x2329, 0x232a],  // angle brackets
  [0xff01, 0xff60],  // fullwidth ASCII forms
  [0xffe0, 0xffe6],  // fullwidth signs
  [0x20000, 0x2fffd],  // ideographic plane
  [0x30000, 0x3fffd],  // tertiary ideographic plane
];

// Zero columns beyond the marks and format characters: the Hangul vowels
// and trailing consonants that a terminal draws into the leading one.
const ZERO_EXTRA = [[0x1160, 0x11ff], [0xd7b0, 0xd7ff]];

// Drawn as a visible hyphen by terminals although it is a format character.
const SOFT_HYPHEN = 0xad;

// Mirrors codepoint_width's lookup: the last range starting at or before cp.
function lookup(starts, ends, cp) {
  let lo = 0;
  let hi = starts.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (starts[mid] <= cp) lo = mid + 1;
    else hi = mid;
  }
  if (lo === 0) return 1;
  const end = ends[lo - 1];
  if (cp > (end & ~WIDE_BIT) >>> 0) return 1;
  return end & WIDE_BIT ? 2 : 0;
}

async function main() {
  const version = JSON.parse(fs.readFileSync(path.join(pkgDir, 'package.json'), 'utf8')).version;
  check(version === PINNED_VERSION, `${PACKAGE} is ${version}, expected ${PINNED_VERSION}`);

  const width = new Uint8Array(0x110000).fill(1);
  for (const b of WIDE_BLOCKS) for (const cp of await load(`Block/${b}`)) width[cp] = 2;
  for (const [a, z] of WIDE_EXTRA) for (let cp = a; cp <= z; cp++) width[cp] = 2;
  for (const cp of await load('Binary_Property/Emoji_Presentation')) width[cp] = 2;
  // Zero wins: combining marks inside wide blocks (U+302A, U+3099) join
  // the character before them.
  for (const gc of ['Nonspacing_Mark', 'Enclosing_Mark', 'Format']) {
    for (const cp of await load(`General_Category/${gc}`)) width[cp] = 0;
  }
  for (const [a, z] of ZERO_EXTRA) for (let cp = a; cp <= z; cp++) width[cp] = 0;
  width[SOFT_HYPHEN] = 1;
  // ASCII is the caller's fast path and never looked up.
  for (let cp = 0; cp < 0x80; cp++) width[cp] = 1;

  // Runs of equal width other than 1, as start and end words.
  const starts = [];
  const ends = [];
  for (let cp = 0; cp < width.length;) {
    if (width[cp] === 1) {
      cp++;
      continue;
    }
    let z = cp;
    while (z + 1 < width.length && width[z + 1] === width[cp]) z++;
    starts.push(cp);
    ends.push(((width[cp] === 2 ? WIDE_BIT : 0) | z) >>> 0);
    cp = z + 1;
  }

  check(starts.length === 451, `${starts.length} ranges, expected 451`);
  for (let i = 1; i < starts.length; i++) {
    check(starts[i] > (ends[i - 1] & ~WIDE_BIT), `range ${i} (U+${hex(starts[i])}) overlaps or is unsorted`);
  }
  const spot = [
    [0x41, 1], [0xe9, 1], [0xad, 1], [0x300, 0], [0x301, 0], [0x200b, 0], [0x200d, 0], [0xfe0f, 0],
    [0x1100, 2], [0x1161, 0], [0x2329, 2], [0x3000, 2], [0x3042, 2], [0x3099, 0], [0x4e00, 2],
    [0xac00, 2], [0xd7a3, 2], [0xff01, 2], [0xff21, 2], [0xff61, 1], [0xffe0, 2], [0x1f600, 2],
    [0x1f44d, 2], [0x2764, 1], [0x20000, 2], [0x2fffe, 1], [0xe0001, 0], [0x10ffff, 1],
  ];
  for (const [cp, w] of spot) check(width[cp] === w, `U+${hex(cp)} has width ${width[cp]}, expected ${w}`);
  // Every code point read back through the lookup equals the source.
  for (let cp = 0x80; cp < width.length; cp++) {
    check(lookup(starts, ends, cp) === width[cp], `U+${hex(cp)} misclassified`);
  }

  const out = [
    `// Generated by tools/gen_width.js from ${PACKAGE}@${version} — do not edit`,
    '// Columns of the code points from U+0080 whose width is not 1: ranges sorted by',
    '// first code point; an end word holds the last code point, bit 31 set when the',
    '// range is two columns wide (clear: zero columns).',
    '',
    emitArray('WIDTH_STARTS', starts, 6),
    emitArray('WIDTH_ENDS', ends, 6),
  ].join('\n');

  const target = process.argv[2] ? path.resolve(process.argv[2]) : path.join(root, 'render', 'common', 'width_table.inc');
  fs.writeFileSync(target, out);
}

main().catch((err) => fail(err.stack || String(err)));
