#!/usr/bin/env node
// Generates the flag and option tables of the JavaScript package (options.js),
// its types (index.d.ts), its README and the CLI from the C++ headers that
// define the flags.
//   node tools/gen_flags.js            rewrite the generated parts in place
//   node tools/gen_flags.js --check    fail when a committed part differs
//   node tools/gen_flags.js --out DIR  write the generated files to DIR instead
//   --root DIR                         read the headers and templates from DIR (tests)
// Sources: parser/parser.h (ParseFlags, MODULE_PARSE_FLAGS), parser/dialects.h
// (DIALECTS), render/common/entry.h (RenderFlags) and render/<format>/<format>.h
// (that renderer's own <Name>Flags, if any). An option name is its flag's name
// without the family prefix, in camelCase: HTML_FULL_DOCUMENT -> fullDocument.
'use strict';
const fs = require('node:fs');
const path = require('node:path');

const GENERATOR = 'tools/gen_flags.js';
// Boolean options that also take a named value, which sets another flag of
// the same format instead of their own: showUrls: "auto" lists destinations
// as references.
const NAMED_VALUES = [{ format: 'ansi', flag: 'ANSI_SHOW_URLS', value: 'auto', sets: 'ANSI_URL_REFS' }];
// Formats in the order of the public function list; others follow by name.
const FORMAT_ORDER = ['html', 'ast', 'ansi', 'meta', 'text', 'markdown'];

function fail(message) {
  console.error(`gen_flags: ${message}`);
  process.exit(1);
}

const args = process.argv.slice(2);
function option(name) {
  const i = args.indexOf(name);
  if (i < 0) return null;
  if (i + 1 >= args.length) fail(`${name} needs a value`);
  return args[i + 1];
}
const root = path.resolve(option('--root') || path.join(__dirname, '..'));
const outDir = option('--out');
const check = args.includes('--check');

function read(rel) {
  try {
    return fs.readFileSync(path.join(root, rel), 'utf8');
  } catch (err) {
    fail(`cannot read ${rel}: ${err.message}`);
  }
}

// Evaluates a flag expression: numbers and known names joined by "|".
function evaluate(expr, known, where) {
  let value = 0;
  for (const term of expr.split('|').map((t) => t.trim())) {
    if (/^(0x[0-9a-fA-F]+|\d+)u?$/.test(term)) value |= Number(term.replace(/u$/, ''));
    else if (known.has(term)) value |= known.get(term);
    else fail(`${where}: cannot evaluate "${term}"`);
  }
  return value >>> 0;
}

// The flags of `enum <name> : uint32_t { NAME = value,  // description }`:
// every flag needs a description comment (it becomes the JSDoc, the README
// row and the CLI help line): on its line, where a comment line aligned under
// it continues it, or else in the comment lines right above it.
function parseEnum(rel, enumName) {
  const text = read(rel);
  const m = new RegExp(`enum ${enumName} : uint32_t \\{([\\s\\S]*?)\\n\\};`).exec(text);
  if (!m) return null;
  const flags = [];
  const lines = m[1].split('\n');
  for (let i = 0; i < lines.length; i++) {
    const e = /^\s*([A-Z][A-Z0-9_]*) = (0x[0-9A-Fa-f]+|\d+),(?:\s*\/\/ (.*))?$/.exec(lines[i]);
    if (!e) {
      if (lines[i].trim() && !/^\s*\/\//.test(lines[i])) fail(`${rel}: cannot read enum line "${lines[i].trim()}"`);
      continue;
    }
    let doc = e[3];
    const column = lines[i].indexOf('//');
    while (doc !== undefined && i + 1 < lines.length && lines[i + 1].indexOf('//') === column &&
        /^\s*\/\/ /.test(lines[i + 1])) {
      doc += ' ' + lines[++i].trim().slice(3);
    }
    // Without a comment on its line, the comment lines right above it.
    if (!doc) {
      const above = [];
      for (let j = i - 1; j >= 0 && /^\s*\/\/ /.test(lines[j]); j--) above.unshift(lines[j].trim().slice(3));
      if (above.length) doc = above.join(' ');
    }
    if (!doc) fail(`${rel}: ${e[1]} has no description comment`);
    const value = Number(e[2]);
    if (!value || (value & (value - 1))) fail(`${rel}: ${e[1]} is not a single bit`);
    flags.push({ name: e[1], value, doc: doc.trim() });
  }
  if (!flags.length) fail(`${rel}: enum ${enumName} is empty`);
  return flags;
}

function camel(name) {
  const words = name.toLowerCase().split('_').slice(1);
  return words.map((w, i) => (i ? w[0].toUpperCase() + w.slice(1) : w)).join('');
}

function kebab(name) {
  return name.toLowerCase().split('_').slice(1).join('-');
}

function hex(v) {
  return '0x' + v.toString(16);
}

function load() {
  const parser = parseEnum('parser/parser.h', 'ParseFlags');
  if (!parser) fail('parser/parser.h: no enum ParseFlags');
  const known = new Map(parser.map((f) => [f.name, f.value]));
  const allParserBits = parser.reduce((a, f) => a | f.value, 0) >>> 0;
  const constants = new Map(known);
  for (const rel of ['parser/parser.h', 'parser/dialects.h']) {
    for (const c of read(rel).matchAll(/constexpr uint32_t (\w+) =\s*([^;]+);/g))
      constants.set(c[1], evaluate(c[2].replace(/\s+/g, ' '), constants, rel));
  }
  if (!constants.has('MODULE_PARSE_FLAGS')) fail('parser/parser.h: no MODULE_PARSE_FLAGS');
  const table = /constexpr Dialect DIALECTS\[\] = \{([\s\S]*?)\n\};/.exec(read('parser/dialects.h'));
  if (!table) fail('parser/dialects.h: no DIALECTS table');
  const dialects = [];
  for (const row of table[1].matchAll(/\{\s*"([a-z]+)",\s*([^,]+),\s*((?:"[^"]*"\s*)+)\}/g)) {
    const summary = row[3].match(/"([^"]*)"/g).map((s) => s.slice(1, -1)).join('');
    dialects.push({ name: row[1], value: evaluate(row[2], constants, 'parser/dialects.h'), summary });
  }
  for (const need of ['commonmark', 'gfm', 'default'])
    if (!dialects.some((d) => d.name === need)) fail(`parser/dialects.h: no "${need}" dialect`);
  const def = dialects.find((d) => d.name === 'default');
  if (def.value !== constants.get('MODULE_PARSE_FLAGS')) fail('the "default" dialect is not MODULE_PARSE_FLAGS');
  for (const d of dialects) if (d.value & ~allParserBits) fail(`dialect ${d.name} has unknown bits`);

  const common = parseEnum('render/common/entry.h', 'RenderFlags');
  if (!common) fail('render/common/entry.h: no enum RenderFlags');
  for (const need of ['RENDER_DEBUG', 'RENDER_SKIP_BOM', 'RENDER_HEAL'])
    if (!common.some((f) => f.name === need)) fail(`render/common/entry.h: no ${need}`);

  const names = fs.readdirSync(path.join(root, 'render'), { withFileTypes: true })
    .filter((d) => d.isDirectory() && d.name !== 'common').map((d) => d.name)
    .filter((n) => fs.existsSync(path.join(root, 'render', n, `${n}.h`)));
  names.sort((a, b) => {
    const ia = FORMAT_ORDER.indexOf(a), ib = FORMAT_ORDER.indexOf(b);
    return (ia < 0 ? 99 : ia) - (ib < 0 ? 99 : ib) || (a < b ? -1 : a > b ? 1 : 0);
  });
  const formats = [];
  const seen = new Map(common.map((f) => [f.name, f.value]));
  for (const name of names) {
    const rel = `render/${name}/${name}.h`;
    // A folder of render/ without a render_<name> entry (the stream core) is
    // not an output format.
    if (!new RegExp(`\\bint render_${name}\\(`).test(read(rel))) continue;
    const own = parseEnum(rel, `${name[0].toUpperCase()}${name.slice(1)}Flags`) || [];
    const prefix = `${name.toUpperCase()}_`;
    for (const f of own) {
      if (!f.name.startsWith(prefix)) fail(`${rel}: ${f.name} does not start with ${prefix}`);
      if (seen.has(f.name)) fail(`${rel}: ${f.name} is defined twice`);
      seen.set(f.name, f.value);
    }
    // The common bits, unless the renderer has its own bit of that name.
    const options = [];
    for (const f of common) {
      const mine = own.find((o) => camel(o.name) === camel(f.name));
      if (!mine) options.push({ ...f, option: camel(f.name), cli: kebab(f.name) });
    }
    for (const f of own) options.push({ ...f, option: camel(f.name), cli: kebab(f.name) });
    const bits = new Map();
    for (const o of options) {
      if (bits.has(o.value)) fail(`${rel}: ${o.name} and ${bits.get(o.value)} share bit ${hex(o.value)}`);
      bits.set(o.value, o.name);
    }
    for (const nv of NAMED_VALUES.filter((v) => v.format === name)) {
      const o = options.find((x) => x.name === nv.flag);
      const sets = options.find((x) => x.name === nv.sets);
      if (!o || !sets) fail(`${rel}: named value "${nv.value}" needs ${nv.flag} and ${nv.sets}`);
      (o.values || (o.values = [])).push({ value: nv.value, bit: sets.value, sets });
    }
    const meta = own.find((f) => f.name === `${prefix}META`);
    formats.push({ name, rel, options, meta: meta ? meta.name : null });
  }
  if (!formats.some((f) => f.name === 'html')) fail('render/html/html.h not found');
  return { parser, dialects, common, formats, allParserBits };
}

const HEAD_JS = `// BEGIN generated by ${GENERATOR} from the C++ headers — do not edit`;
const END_JS = `// END generated by ${GENERATOR}`;
const HEAD_MD = `<!-- BEGIN generated by ${GENERATOR} from the C++ headers — do not edit -->`;
const END_MD = `<!-- END generated by ${GENERATOR} -->`;

// Where a common flag does not apply: "RENDER_SKIP_BOM is not html's (0x2
// is HTML_VERBATIM_ENTITIES there; its own is HTML_SKIP_BOM)".
function commonExceptions(t) {
  const out = [];
  for (const c of t.common) {
    for (const fmt of t.formats) {
      if (fmt.options.some((o) => o.name === c.name)) continue;
      const same = fmt.options.find((o) => o.value === c.value);
      const own = fmt.options.find((o) => o.option === camel(c.name));
      out.push(`${c.name} is not ${fmt.name}'s (${hex(c.value)} is ${same ? same.name : 'unused'} there` +
        `${own ? `; its own is ${own.name}` : ''})`);
    }
  }
  return out.length ? out : ['none'];
}

function jsTables(t) {
  const out = [HEAD_JS];
  out.push('/** Parser flag bits, by name: the dialect option takes an OR of them. */');
  out.push('const parserFlags = Object.freeze({');
  for (const f of t.parser) out.push(`  ${f.name}: ${hex(f.value)}, // ${f.doc}`);
  out.push('});');
  out.push('/** The named dialects and their parser flags. */');
  out.push('const dialects = Object.freeze({');
  for (const d of t.dialects) out.push(`  ${d.name}: ${hex(d.value)}, // ${d.summary}`);
  out.push('});');
  out.push('/**');
  out.push(' * Renderer flag bits, by name. A flag belongs to the renderer of its prefix;');
  out.push(` * the RENDER_ ones to every renderer, except: ${commonExceptions(t).join('; ')}.`);
  out.push(' * `renderFlags` lists the bits of each format alone.');
  out.push(' */');
  out.push('const flags = Object.freeze({');
  for (const f of t.common) out.push(`  ${f.name}: ${hex(f.value)},`);
  for (const fmt of t.formats)
    for (const o of fmt.options) if (!o.name.startsWith('RENDER_')) out.push(`  ${o.name}: ${hex(o.value)},`);
  out.push('});');
  out.push('/** The renderer flag bits of each output format, each bit under the one name it has there. */');
  out.push('const renderFlags = Object.freeze({');
  for (const fmt of t.formats) {
    const bits = [...fmt.options].sort((a, b) => a.value - b.value).map((o) => `${o.name}: ${hex(o.value)}`);
    out.push(`  ${fmt.name}: Object.freeze({ ${bits.join(', ')} }),`);
  }
  out.push('});');
  out.push('// Option name -> renderer flag bit, per output format; `meta` names the');
  out.push("// format's code-block trailer flag (set by its Meta function); `values`");
  out.push('// the named values an option takes beside a boolean, and the bit each sets.');
  out.push('const formats = {');
  for (const fmt of t.formats) {
    const opts = fmt.options.map((o) => `${o.option}: ${hex(o.value)}`).join(', ');
    const named = fmt.options.filter((o) => o.values)
      .map((o) => `${o.option}: { ${o.values.map((v) => `${v.value}: ${hex(v.bit)}`).join(', ')} }`);
    const values = named.length ? `, values: { ${named.join(', ')} }` : '';
    out.push(`  ${fmt.name}: { options: { ${opts} }, meta: ${fmt.meta ? `'${camel(fmt.meta)}'` : 'null'}${values} },`);
  }
  out.push('};');
  out.push(`const ALL_PARSER_FLAGS = ${hex(t.allParserBits)};`);
  out.push(END_JS);
  return out.join('\n');
}

function pascal(name) {
  return name === 'ast' ? 'Ast' : name[0].toUpperCase() + name.slice(1);
}

function tsTables(t) {
  const out = [HEAD_JS];
  out.push('/** Parser flag bits, by name; `dialect` takes a number that is an OR of them. */');
  out.push('export declare const parserFlags: Readonly<{');
  for (const f of t.parser) out.push(`  /** ${f.doc}. */`, `  ${f.name}: ${hex(f.value)};`);
  out.push('}>;');
  out.push('');
  out.push('/** The named dialects and the parser flags each turns on. */');
  out.push('export declare const dialects: Readonly<{');
  for (const d of t.dialects) out.push(`  /** ${d.summary[0].toUpperCase()}${d.summary.slice(1)}. */`, `  ${d.name}: ${hex(d.value)};`);
  out.push('}>;');
  out.push('');
  out.push('/** A dialect by name, or a number of parser flags (see `parserFlags`). */');
  out.push(`export type Dialect = ${t.dialects.map((d) => `'${d.name}'`).join(' | ')} | number;`);
  out.push('');
  out.push('/**');
  out.push(' * Renderer flag bits, by name: a number second argument is an OR of one');
  out.push(' * renderer\'s bits (`renderFlags` lists them per format).');
  out.push(' */');
  out.push('export declare const flags: Readonly<{');
  const listed = new Set();
  for (const f of t.common) {
    listed.add(f.name);
    const not = t.formats.filter((fmt) => !fmt.options.some((o) => o.name === f.name));
    const where = not.length ? `every renderer but ${not.map((fmt) => {
      const same = fmt.options.find((o) => o.value === f.value);
      const own = fmt.options.find((o) => o.option === camel(f.name));
      return `${fmt.name}: there ${hex(f.value)} is \`${same ? same.name : 'unused'}\`${own ? `, use \`${own.name}\`` : ''}`;
    }).join(', ')}` : 'every renderer';
    out.push(`  /** ${f.doc} (${where}). */`, `  ${f.name}: ${hex(f.value)};`);
  }
  for (const fmt of t.formats) {
    for (const o of fmt.options) {
      if (listed.has(o.name)) continue;
      listed.add(o.name);
      out.push(`  /** ${fmt.name} renderer: ${o.doc}. */`, `  ${o.name}: ${hex(o.value)};`);
    }
  }
  out.push('}>;');
  out.push('');
  out.push('/** The renderer flag bits of each output format, each bit under the one name it has there. */');
  out.push('export declare const renderFlags: Readonly<{');
  for (const fmt of t.formats) {
    const bits = [...fmt.options].sort((a, b) => a.value - b.value).map((o) => `${o.name}: ${hex(o.value)}`);
    out.push(`  ${fmt.name}: Readonly<{ ${bits.join('; ')} }>;`);
  }
  out.push('}>;');
  out.push('');
  out.push('/** Options every renderer takes. */');
  out.push('export interface CommonOptions {');
  out.push('  /** The Markdown dialect: `"default"` (all extensions) unless given. */');
  out.push('  dialect?: Dialect;');
  out.push('}');
  for (const fmt of t.formats) {
    const type = `${pascal(fmt.name)}Options`;
    out.push('');
    out.push(`/** Options of the ${fmt.name} renderer; each is one flag bit (shown in brackets). */`);
    out.push(`export interface ${type} extends CommonOptions {`);
    for (const o of fmt.options) {
      const named = (o.values || []).map((v) => `; ${JSON.stringify(v.value)}: as \`${v.sets.option}\``).join('');
      const type = ['boolean', ...(o.values || []).map((v) => JSON.stringify(v.value))].join(' | ');
      out.push(`  /** ${o.doc[0].toUpperCase()}${o.doc.slice(1)} (\`${o.name}\`)${named}. */`, `  ${o.option}?: ${type};`);
    }
    out.push('}');
    if (fmt.meta) {
      out.push(`/** Options of the ${fmt.name} Meta function: those of the renderer but \`${camel(fmt.meta)}\`, which it always sets. */`);
      out.push(`export type ${pascal(fmt.name)}MetaOptions = Omit<${type}, '${camel(fmt.meta)}'>;`);
    }
  }
  out.push(END_JS);
  return out.join('\n');
}

// A description for a Markdown table cell: quoted syntax becomes a code span
// (so "~~text~~" is shown, not struck through) and "|" is escaped.
function mdCell(doc) {
  return doc.replace(/"([^"]+)"/g, (_, s) => `\`${s}\``).replace(/\|/g, '\\|');
}

function mdTables(t) {
  const out = [HEAD_MD];
  out.push('');
  out.push('Renderer options (JavaScript option, CLI option, flag bit):');
  out.push('');
  out.push('| renderer | option | CLI | flag | meaning |');
  out.push('|---|---|---|---|---|');
  for (const fmt of t.formats)
    for (const o of fmt.options)
      out.push(`| ${fmt.name} | \`${o.option}\` | \`--${o.cli}\` | \`${o.name}\` (${hex(o.value)}) | ${mdCell(o.doc)}${(o.values || []).map((v) => `; \`${JSON.stringify(v.value)}\`: as \`${v.sets.option}\``).join('')} |`);
  out.push('');
  out.push('Parser flags (`parserFlags`) and the dialects that turn them on:');
  out.push('');
  out.push(`| flag | bit | meaning | ${t.dialects.map((d) => d.name).join(' | ')} |`);
  out.push(`|---|---|---|${t.dialects.map(() => '---|').join('')}`);
  for (const f of t.parser)
    out.push(`| \`${f.name}\` | ${hex(f.value)} | ${mdCell(f.doc)} | ${t.dialects.map((d) => (d.value & f.value ? 'yes' : '')).join(' | ')} |`);
  out.push('');
  out.push(END_MD);
  return out.join('\n');
}

// The bits each format reads, as ORs of their names (so the compiler checks
// them), and every parser bit: what the binding accepts in a flag number.
function masksTable(t) {
  const out = [`// Generated by ${GENERATOR} from the C++ headers — do not edit`];
  out.push('// {format, the renderer flag bits it reads}; "parse": every parser flag bit.\n// (0u first: the names are of different enum types.)');
  out.push(`{"parse", 0u | ${t.parser.map((f) => f.name).join(' | ')}},`);
  for (const fmt of t.formats) out.push(`{${cString(fmt.name)}, 0u | ${fmt.options.map((o) => o.name).join(' | ')}},`);
  return out.join('\n') + '\n';
}

function cString(s) {
  return JSON.stringify(s);
}

function cliTable(t) {
  const out = [`// Generated by ${GENERATOR} from the C++ headers — do not edit`];
  out.push('// The renderer options of the CLI: {format, option, flag bit, description}.');
  for (const fmt of t.formats)
    for (const o of fmt.options) out.push(`{${cString(fmt.name)}, ${cString(o.cli)}, ${o.name}, ${cString(o.doc)}},`);
  return out.join('\n') + '\n';
}

// Replaces the generated region of `text` (between the markers) with `region`.
function splice(rel, text, region, head, end) {
  const a = text.indexOf(head.slice(0, head.indexOf(' from ')));
  const b = text.indexOf(end);
  if (a < 0 || b < a) fail(`${rel}: the generated-region markers are missing`);
  return text.slice(0, a) + region + text.slice(b + end.length);
}

function main() {
  const t = load();
  const files = new Map();
  files.set('options.js', splice('options.js', read('options.js'), jsTables(t), HEAD_JS, END_JS));
  const dts = splice('index.d.ts', read('index.d.ts'), tsTables(t), HEAD_JS, END_JS);
  files.set('index.d.ts', dts);
  files.set('README.md', splice('README.md', read('README.md'), mdTables(t), HEAD_MD, END_MD));
  files.set('cli/flag_table.inc', cliTable(t));
  files.set('binding/flag_masks.inc', masksTable(t));

  let stale = 0;
  for (const [rel, text] of files) {
    if (check) {
      let now = null;
      try {
        now = fs.readFileSync(path.join(root, rel), 'utf8');
      } catch {}
      if (now !== text) {
        console.error(`gen_flags: ${rel} is stale: run node ${GENERATOR}`);
        stale++;
      }
    } else {
      const target = path.join(outDir ? path.resolve(outDir) : root, rel);
      fs.mkdirSync(path.dirname(target), { recursive: true });
      fs.writeFileSync(target, text);
    }
  }
  if (stale) process.exit(1);
}

main();
