// The committed flag tables (options.js, index.d.ts, README.md,
// cli/flag_table.inc, binding/flag_masks.inc) are exactly what tools/gen_flags.js makes of the headers.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const root = path.resolve(__dirname, '..', '..');
const generator = path.join(root, 'tools', 'gen_flags.js');
const OUTPUTS = ['options.js', 'index.d.ts', 'README.md', 'cli/flag_table.inc', 'binding/flag_masks.inc'];

function gen(...args) {
  return spawnSync(process.execPath, [generator, ...args], { encoding: 'utf8' });
}

// A copy of what the generator reads, to mutate.
function sandbox() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vorn-flags-'));
  const copy = (rel) => {
    fs.mkdirSync(path.dirname(path.join(dir, rel)), { recursive: true });
    fs.copyFileSync(path.join(root, rel), path.join(dir, rel));
  };
  for (const rel of ['parser/parser.h', 'parser/dialects.h', 'render/common/entry.h', ...OUTPUTS]) copy(rel);
  for (const d of fs.readdirSync(path.join(root, 'render'))) {
    if (d !== 'common' && fs.existsSync(path.join(root, 'render', d, `${d}.h`))) copy(`render/${d}/${d}.h`);
  }
  return dir;
}

test('regenerated tables match the committed files byte for byte', () => {
  const out = fs.mkdtempSync(path.join(os.tmpdir(), 'vorn-flags-out-'));
  try {
    const r = gen('--out', out);
    assert.equal(r.status, 0, r.stderr);
    for (const rel of OUTPUTS) {
      assert.equal(fs.readFileSync(path.join(out, rel), 'utf8'), fs.readFileSync(path.join(root, rel), 'utf8'),
        `${rel} is stale: run node tools/gen_flags.js`);
    }
  } finally {
    fs.rmSync(out, { recursive: true, force: true });
  }
  const r = gen('--check');
  assert.equal(r.status, 0, r.stderr);
});

test('the tables hold the header values', () => {
  const { flags, parserFlags, dialects, formats } = require('../../options');
  assert.equal(flags.HTML_FULL_DOCUMENT, 0x8);
  assert.equal(flags.RENDER_HEAL, 0x100);
  assert.equal(parserFlags.PARSE_UNDERLINE, 0x4000);
  assert.equal(dialects.default, 0x8f7f0c);
  assert.equal(dialects.commonmark, 0);
  const { PARSE_TABLES, PARSE_STRIKETHROUGH, PARSE_TASK_LISTS, PARSE_PERMISSIVE_URL_AUTOLINKS,
    PARSE_PERMISSIVE_EMAIL_AUTOLINKS, PARSE_PERMISSIVE_WWW_AUTOLINKS, PARSE_TAG_FILTER, PARSE_FOOTNOTES } = parserFlags;
  assert.equal(dialects.gfm, PARSE_TABLES | PARSE_STRIKETHROUGH | PARSE_TASK_LISTS |
    PARSE_PERMISSIVE_URL_AUTOLINKS | PARSE_PERMISSIVE_EMAIL_AUTOLINKS | PARSE_PERMISSIVE_WWW_AUTOLINKS |
    PARSE_TAG_FILTER | PARSE_FOOTNOTES);
  // HTML has its own byte-order-mark bit; the option name stays skipBom.
  assert.equal(formats.html.options.skipBom, 0x4);
  assert.equal(formats.html.options.fullDocument, 0x8);
});

test('a new flag or renderer appears by regenerating', () => {
  const dir = sandbox();
  try {
    const html = path.join(dir, 'render/html/html.h');
    fs.writeFileSync(html, fs.readFileSync(html, 'utf8').replace('enum HtmlFlags : uint32_t {',
      'enum HtmlFlags : uint32_t {\n    HTML_EXTRA_CARE = 0x40,  // take extra care\n    // documented on the\n    // lines above\n    HTML_ABOVE = 0x80,'));
    fs.mkdirSync(path.join(dir, 'render/zine'));
    fs.writeFileSync(path.join(dir, 'render/zine/zine.h'),
      'enum ZineFlags : uint32_t {\n    ZINE_SKIP_BOM = 0x2,  // skip it\n    ZINE_LOUD = 0x4,  // shout\n};\n' +
      'int render_zine(const char*, uint32_t, OutputFn, void*, uint32_t, uint32_t);\n');
    const r = gen('--root', dir);
    assert.equal(r.status, 0, r.stderr);
    const js = fs.readFileSync(path.join(dir, 'options.js'), 'utf8');
    assert.match(js, /extraCare: 0x40/);
    assert.match(fs.readFileSync(path.join(dir, 'cli/flag_table.inc'), 'utf8'), /\{"html", "above", HTML_ABOVE, "documented on the lines above"\},/);
    assert.match(js, /zine: \{ options: \{ debug: 0x1, heal: 0x100, smartPunctuation: 0x10000, skipBom: 0x2, loud: 0x4 \}, meta: null \}/);
    assert.match(fs.readFileSync(path.join(dir, 'index.d.ts'), 'utf8'), /export interface ZineOptions extends CommonOptions/);
    assert.match(fs.readFileSync(path.join(dir, 'index.d.ts'), 'utf8'), /extraCare\?: boolean;/);
    assert.match(fs.readFileSync(path.join(dir, 'README.md'), 'utf8'), /\| zine \| `loud` \| `--loud` \| `ZINE_LOUD` \(0x4\) \| shout \|/);
    assert.match(fs.readFileSync(path.join(dir, 'cli/flag_table.inc'), 'utf8'), /\{"html", "extra-care", HTML_EXTRA_CARE, "take extra care"\},/);
    assert.equal(gen('--root', dir, '--check').status, 0, 'fresh output passes --check');
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('the generator fails loudly on headers it cannot trust', () => {
  const cases = {
    'flag without a description': ['render/html/html.h', (s) => s.replace(/(HTML_META = 0x10,)\s*\/\/[^\n]*/, '$1')],
    'two flags on one bit': ['render/html/html.h', (s) => s.replace('HTML_META = 0x10,', 'HTML_META = 0x8,')],
    'a value that is not one bit': ['parser/parser.h', (s) => s.replace('PARSE_TABLES = 0x0100,', 'PARSE_TABLES = 0x0300,')],
    'default dialect differs from the module flags': ['parser/dialects.h', (s) => s.replace('{"default", MODULE_PARSE_FLAGS', '{"default", DIALECT_GFM_FLAGS')],
    'an expression it cannot evaluate': ['parser/dialects.h', (s) => s.replace('PARSE_TABLES | PARSE_STRIKETHROUGH', 'PARSE_TABLES | PARSE_STRIKE')],
    'dialect table missing': ['parser/dialects.h', (s) => s.replace('DIALECTS[]', 'NAMED[]')],
    'markers missing': ['options.js', (s) => s.replace('// END generated', '// generated')],
  };
  for (const [name, [rel, mutate]] of Object.entries(cases)) {
    const dir = sandbox();
    try {
      const file = path.join(dir, rel);
      const before = fs.readFileSync(file, 'utf8');
      const after = mutate(before);
      assert.notEqual(after, before, `${name}: the mutation applies`);
      fs.writeFileSync(file, after);
      const r = gen('--root', dir, '--out', path.join(dir, 'out'));
      assert.notEqual(r.status, 0, name);
      assert.match(r.stderr, /^gen_flags: /, name);
      assert.ok(!fs.existsSync(path.join(dir, 'out')), `${name}: nothing written`);
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  }
});
