#!/usr/bin/env node
// Differential CommonMark testing: a seeded generator of random documents,
// rendered by vorn (parser flags 0, batched through build/tests/render_batch)
// and by the references (commonmark.js in process, cmark when installed),
// compared after HTML normalisation, each divergence minimised.
// `npm run diff -- [--count N] [--seed S] [--cmark] [--verbose] [--rate-only]` is the
// long run (--rate-only counts divergences without minimising them).
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const os = require('node:os');
const { spawn, spawnSync } = require('node:child_process');
const commonmark = require('commonmark');

const ROOT = path.join(__dirname, '..', '..');
const BATCH = path.join(process.env.BUILD_DIR || path.join(ROOT, 'build'), 'tests', 'render_batch');
const KNOWN_PATH = path.join(ROOT, 'tests', 'fixtures', 'differential', 'known.json');

// ---------------------------------------------------------------------------
// Random source: xorshift32, so a seed gives the same documents everywhere.

function rng(seed) {
  let s = (seed >>> 0) || 0x9e3779b9;
  const next = () => {
    s ^= s << 13; s >>>= 0;
    s ^= s >>> 17;
    s ^= s << 5; s >>>= 0;
    return s / 4294967296;
  };
  const int = (n) => Math.floor(next() * n);
  return {
    next,
    int,
    chance: (p) => next() < p,
    pick: (list) => list[int(list.length)],
  };
}

// ---------------------------------------------------------------------------
// Generator. Documents are built as arrays of lines (no line ends) by nested
// block generators; container prefixes are applied to the lines of their
// children, so quotes and lists nest to any depth.

const WORDS = ['a', 'b', 'foo', 'bar', 'baz', 'x', 'qux', 'hello', 'world', 'Ünï', 'äbc', '日本'];
const ENTITIES = ['&amp;', '&copy;', '&nbsp;', '&bogus;', '&#35;', '&#x41;', '&#xD800;', '&#55296;',
  '&#xDFFF;', '&#0;', '&#x110000;', '&#1234567;', '&quot;', '&ouml;', '&#X22;', '&Amp;', '&;', '&#;'];
const PUNCT = ['!', '"', '#', '$', '%', '&', "'", '(', ')', '*', '+', ',', '-', '.', '/', ':', ';',
  '<', '=', '>', '?', '@', '[', '\\', ']', '^', '_', '`', '{', '|', '}', '~'];
const SPACES = [' ', ' ', ' ', '\t', '\u00a0', '\u3000', '\u2000', '\u000b', '\u000c'];
const RAW_HTML = ['<span>', '</span>', '<a href="x">', '<b class=\'c\' id=d>', '<x-y z/>', '<!-- c -->',
  '<!---->', '<!-->', '<?php x ?>', '<![CDATA[ z ]]>', '<!DOCTYPE x>', '<a b="c\nd">', '<!--\nc -->',
  '<?\nq?>', '<![CDATA[\nz]]>', '</a >', '<a/ >', '<1a>', '<a href="\'>', '<img src=x onerror=y>'];
const AUTOLINKS = ['<http://a.b/c?d=e&f>', '<a@b.co>', '<mailto:x@y.z>', '<made-up:scheme>',
  '<http://a b>', '<https://x.y/\\_z>', '<irc://foo.bar:2233/baz>', '<a+b@c.d>'];
const DESTS = ['/u', '<a b>', '/u(x)', 'http://e.com/ä?x=1&y=2', '', '<>', '/u\\*v', '#frag', '/a%20b',
  '"q"', 'ref'];
const TITLES = ['"t"', "'t'", '(t)', '"a \\" b"', '"line\nbreak"', '"t\\\n"', '"&amp;"', '(a (b) c)', "'x"];
const LABELS = ['foo', 'Foo', 'bar', 'BAR baz', 'ẞ', 'a\\]b', '*em*', 'x  y', 'ref'];

function makeInline(r, words) {
  const parts = [];
  const n = 1 + r.int(words);
  for (let i = 0; i < n; i++) {
    const k = r.int(100);
    let piece;
    if (k < 30) piece = r.pick(WORDS);
    else if (k < 40) {
      const d = r.pick(['*', '_', '**', '__', '***', '*_', '_*']);
      piece = r.chance(0.7) ? d + r.pick(WORDS) + (r.chance(0.8) ? d : '') : d;
    } else if (k < 45) {
      const ticks = '`'.repeat(1 + r.int(3));
      piece = ticks + r.pick([' a ', 'b`c', '  ', ' `` ', 'x\ty', '\\', '<a>', '&amp;']) +
        (r.chance(0.85) ? ticks : '');
    } else if (k < 50) piece = r.pick(ENTITIES);
    else if (k < 56) piece = '\\' + (r.chance(0.8) ? r.pick(PUNCT) : r.pick(WORDS));
    else if (k < 59) piece = r.pick(AUTOLINKS);
    else if (k < 64) piece = r.pick(RAW_HTML);
    else if (k < 74) {
      const text = r.chance(0.5) ? r.pick(WORDS) : makeInline(r, 2).replace(/[\[\]]/g, '');
      const bang = r.chance(0.3) ? '!' : '';
      const form = r.int(4);
      if (form === 0) {
        const title = r.chance(0.4) ? ' ' + r.pick(TITLES) : '';
        piece = `${bang}[${text}](${r.pick(DESTS)}${title})`;
      } else if (form === 1) piece = `${bang}[${text}][${r.pick(LABELS)}]`;
      else if (form === 2) piece = `${bang}[${r.pick(LABELS)}][]`;
      else piece = `${bang}[${r.pick(LABELS)}]`;
    } else if (k < 80) piece = r.pick(PUNCT);
    else if (k < 84) piece = r.pick(['[', ']', '](', '![', ')', '(']);
    else if (k < 88) piece = r.pick(SPACES) + r.pick(WORDS);
    else if (k < 90) piece = r.pick(['www.x.com', 'http://y.org/z', 'a@b.cd']);
    else piece = r.pick(WORDS) + r.pick(PUNCT);
    parts.push(piece);
  }
  let s = '';
  for (const p of parts) s += (s && r.chance(0.75) ? ' ' : '') + p;
  if (r.chance(0.08)) s += r.pick(['  ', '\\', '\t', '   ']);
  return s;
}

function indentOf(r) {
  return ' '.repeat(r.chance(0.7) ? 0 : r.int(4));
}

function paragraph(r) {
  const lines = [];
  const n = 1 + r.int(3);
  for (let i = 0; i < n; i++) lines.push((i && r.chance(0.2) ? ' '.repeat(r.int(6)) : indentOf(r)) + makeInline(r, 6));
  if (r.chance(0.1)) lines.push(indentOf(r) + r.pick(['===', '---', '- - -', '=']));
  return lines;
}

function fenced(r) {
  const ch = r.chance(0.6) ? '`' : '~';
  const len = 3 + r.int(2);
  const ind = indentOf(r);
  const info = r.pick(['', 'js', ' python x', 'a`b', '{.c}', 'ä &amp;', 'x\\_y']);
  const lines = [ind + ch.repeat(len) + info];
  const n = r.int(4);
  for (let i = 0; i < n; i++) {
    lines.push(r.pick(['', ' ', '\t', '  ', '    ', '\t\t', ' \t']) + r.pick(['code', 'a\tb', '<tag>', '&amp;', '*x*', '```', '~~~']));
  }
  if (r.chance(0.85)) lines.push(' '.repeat(r.int(4)) + ch.repeat(len + r.int(2)) + (r.chance(0.1) ? ' x' : ''));
  return lines;
}

function indented(r) {
  const lines = [];
  const n = 1 + r.int(3);
  for (let i = 0; i < n; i++) {
    if (i && r.chance(0.2)) lines.push(r.pick(['', '  ', '      ']));
    lines.push(r.pick(['    ', '\t', '  \t', '     ', '\t ', '      \t']) + r.pick(['code', 'a\tb', '<x>', '- li', '&amp;', '\tx']));
  }
  return lines;
}

function htmlBlock(r) {
  const ind = r.chance(0.8) ? indentOf(r) : '    ';
  const starts = [
    ['<div>', '</div>'], ['<DIV class="a">', ''], ['<table><tr><td>', '</td></tr></table>'],
    ['<!-- comment', '-->'], ['<?php', '?>'], ['<!DOCTYPE html>', ''], ['<![CDATA[', ']]>'],
    ['<pre>', '</pre>'], ['<script type="x">', '</script>'], ['<style>', '</style>'], ['<textarea>', '</textarea>'],
    ['<prea>', ''], ['<pre', ''], ['</pre>', ''], ['</script>', ''], ['</div>', ''], ['<a href="x">', ''],
    ['<custom-el x=1>', ''], ['</ins>', ''], ['<del>', '</del>'], ['<br/>', ''], ['<!-->', ''],
  ];
  // Rare in real documents, so rare here: a self-closed raw-text name.
  const rare = [['<pre/>', ''], ['<Script/>', ''], ['<textarea/>', '']];
  const [open, close] = r.chance(0.002) ? r.pick(rare) : r.pick(starts);
  const lines = [ind + open + (r.chance(0.3) ? ' ' + makeInline(r, 2) : '')];
  const n = r.int(3);
  for (let i = 0; i < n; i++) lines.push(r.pick(['', '  ', '\t']) + r.pick(['text', '*em*', 'a\tb', '<p>x</p>', '']));
  if (close && r.chance(0.8)) lines.push(r.pick(['', ' ', 'x ']) + close);
  return lines;
}

function definition(r) {
  const label = `[${r.pick(LABELS)}]:`;
  const dest = r.pick(['/url', '<a b>', 'http://x.y', '/u\\(', '<>', '"t"']);
  const title = r.chance(0.5) ? r.pick(TITLES) : '';
  const form = r.int(3);
  if (form === 0) return [indentOf(r) + `${label} ${dest}${title ? ' ' + title : ''}`];
  if (form === 1) return [indentOf(r) + label, ' '.repeat(r.int(3)) + dest + (title ? ' ' + title : '')];
  return [indentOf(r) + `${label} ${dest}`, ...(title ? [title] : [])];
}

function heading(r) {
  if (r.chance(0.7)) {
    const hashes = '#'.repeat(1 + r.int(r.chance(0.1) ? 7 : 6));
    const tail = r.pick(['', ' #', ' ##', '#', ' \\#']);
    return [indentOf(r) + hashes + r.pick([' ', ' ', '\t', '']) + makeInline(r, 3) + tail];
  }
  return [indentOf(r) + makeInline(r, 3), indentOf(r) + r.pick(['===', '---', '-', '= =', '----  '])];
}

function thematic(r) {
  return [indentOf(r) + r.pick(['***', '---', '___', '* * *', '- - -', '_\t_\t_', '**', '+++'])];
}

function blockquote(r, depth) {
  const inner = blocks(r, depth + 1, 3);
  return inner.map((line, i) => {
    if (i > 0 && line !== '' && r.chance(0.1)) return line;  // lazy continuation
    const mark = r.pick(['> ', '> ', '>', '>\t', ' > ', '>  ']);
    return (line === '' && r.chance(0.5) ? '>' : mark + line);
  });
}

function list(r, depth) {
  const ordered = r.chance(0.35);
  const bullet = r.pick(['-', '*', '+']);
  const delim = r.pick(['.', ')']);
  const start = r.pick([1, 1, 0, 2, 9, 10, 123]);
  const items = 1 + r.int(3);
  const lines = [];
  for (let k = 0; k < items; k++) {
    let marker = ordered ? String(start + k) + delim : bullet;
    if (r.chance(0.05)) marker = ordered ? bullet : '1.';
    const pad = r.pick([' ', ' ', ' ', '  ', '   ', '    ', '     ', '\t']);
    const lead = ' '.repeat(r.chance(0.8) ? 0 : r.int(4));
    const width = lead.length + marker.length + (pad === '\t' ? 1 : pad.length);
    const body = r.chance(0.1) ? [] : blocks(r, depth + 1, 2);
    if (body.length === 0) lines.push(lead + marker);
    body.forEach((line, i) => {
      if (i === 0) lines.push(lead + marker + (line === '' ? '' : pad) + line);
      else if (line === '') lines.push(r.chance(0.2) ? ' '.repeat(r.int(width + 1)) : '');
      else if (r.chance(0.05)) lines.push(line);  // lazy or under-indented
      else lines.push((r.chance(0.1) ? '\t'.repeat(1 + Math.floor(width / 4)) + ' '.repeat(width % 4) : ' '.repeat(width)) + line);
    });
    if (k + 1 < items && r.chance(0.3)) lines.push(r.pick(['', '', ' ', '  ']));
  }
  return lines;
}

function blocks(r, depth, max) {
  const out = [];
  const n = 1 + r.int(max);
  for (let i = 0; i < n; i++) {
    const k = r.int(depth > 3 ? 70 : 100);
    let b;
    if (k < 25) b = paragraph(r);
    else if (k < 31) b = heading(r);
    else if (k < 34) b = thematic(r);
    else if (k < 41) b = fenced(r);
    else if (k < 47) b = indented(r);
    else if (k < 56) b = htmlBlock(r);
    else if (k < 63) b = definition(r);
    else if (k < 70) b = r.chance(0.5) ? paragraph(r) : [makeInline(r, 3)];
    else if (k < 85) b = blockquote(r, depth);
    else b = list(r, depth);
    out.push(...b);
    if (i + 1 < n) {
      const blanks = r.pick([0, 1, 1, 1, 2]);
      for (let j = 0; j < blanks; j++) out.push(r.pick(['', '', ' ', '\t', '   ']));
    }
  }
  return out;
}

function generate(seed) {
  const r = rng(seed);
  const lines = blocks(r, 0, 5);
  const eol = r.chance(0.1) ? '\r\n' : '\n';
  let doc = '';
  for (const line of lines) doc += line + (r.chance(0.02) ? r.pick(['\r\n', '\r', '\n']) : eol);
  if (r.chance(0.1)) doc = doc.replace(/[\r\n]+$/, '');
  return doc;
}

// ---------------------------------------------------------------------------
// Renderers.

function renderReference(doc) {
  const parser = new commonmark.Parser();
  return new commonmark.HtmlRenderer().render(parser.parse(doc));
}

function frame(doc) {
  const b = Buffer.from(doc, 'utf8');
  const len = Buffer.alloc(4);
  len.writeUInt32LE(b.length);
  return Buffer.concat([len, b]);
}

function readFully(fd, n) {
  const buf = Buffer.alloc(n);
  let got = 0;
  while (got < n) {
    const k = fs.readSync(fd, buf, got, n - got, null);
    if (k === 0) throw new Error('render_batch ended early');
    got += k;
  }
  return buf;
}

// One render_batch process per flag value, kept for the whole run and
// spoken to synchronously through two FIFOs (a process per minimisation
// step would cost more than the rendering).
const batches = new Map();
function batchFor(parseFlags) {
  let b = batches.get(parseFlags);
  if (b) return b;
  if (!fs.existsSync(BATCH)) throw new Error(`${BATCH} is not built`);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vorn-diff-'));
  const fifoIn = path.join(dir, 'in');
  const fifoOut = path.join(dir, 'out');
  const made = spawnSync('mkfifo', [fifoIn, fifoOut]);
  if (made.status !== 0) throw new Error('mkfifo failed');
  // Opened read-write so that neither open waits for the other end.
  const input = fs.openSync(fifoIn, 'r+');
  const output = fs.openSync(fifoOut, 'r+');
  const child = spawn(BATCH, [String(parseFlags)], { stdio: [input, output, 'inherit'] });
  child.unref();
  b = { input, output, child, dir };
  batches.set(parseFlags, b);
  return b;
}

process.on('exit', () => {
  for (const b of batches.values()) {
    b.child.kill();
    fs.rmSync(b.dir, { recursive: true, force: true });
  }
});

// Renders every document with vorn; returns the HTML strings. parseFlags is
// a number or "module" (the module's default dialect).
function renderVorn(docs, parseFlags = 0) {
  const b = batchFor(parseFlags);
  return docs.map((doc) => {
    fs.writeSync(b.input, frame(doc));
    const n = readFully(b.output, 4).readUInt32LE(0);
    return n ? readFully(b.output, n).toString('utf8') : '';
  });
}

let cmarkPath;
function cmarkAvailable() {
  if (cmarkPath === undefined) {
    cmarkPath = null;
    for (const p of ['/usr/bin/cmark', '/usr/local/bin/cmark'])
      if (fs.existsSync(p)) cmarkPath = p;
  }
  return cmarkPath !== null;
}

function renderCmark(doc) {
  const r = spawnSync(cmarkPath, ['--unsafe'], { input: Buffer.from(doc, 'utf8'), maxBuffer: 1 << 28 });
  if (r.error) throw r.error;
  return r.stdout.toString('utf8');
}

// ---------------------------------------------------------------------------
// Normalisation: line breaks around block tags, the ends, and the slash of
// void elements are insignificant; code and HTML block content is compared as is.

const BLOCK_TAGS = 'li|ul|ol|blockquote|p|h[1-6]|hr|pre|table|thead|tbody|tr|th|td';
// A renderer's own tags never span lines; "<p" of an HTML block is no tag.
const BEFORE_TAG = new RegExp(`\\s*\\n\\s*(</?(?:${BLOCK_TAGS})\\b[^<>\\n]*>)`, 'g');
// After a tag only line ends go: the spaces that open an HTML block's line stay.
const AFTER_TAG = new RegExp(`(</?(?:${BLOCK_TAGS})\\b[^<>\\n]*>)\\n+`, 'g');

function normalise(html) {
  return html.replace(/\r\n?/g, '\n').replace(/ \/>/g, '>')
    .replace(BEFORE_TAG, '$1').replace(AFTER_TAG, '$1').trim();
}

// ---------------------------------------------------------------------------
// Minimisation: greedy delta debugging, first over lines, then characters.
// `diverges(list)` takes candidate documents and returns a boolean per
// candidate, so each round is one batched vorn call.

function minimise(doc, diverges) {
  const units = (s, byLine) => (byLine ? s.match(/[^\n]*\n|[^\n]+$/g) || [] : Array.from(s));
  let current = doc;
  for (const byLine of [true, false]) {
    let parts = units(current, byLine);
    let chunk = Math.max(1, Math.floor(parts.length / 2));
    while (chunk >= 1 && parts.length > 0) {
      const candidates = [];
      for (let i = 0; i < parts.length; i += chunk)
        candidates.push(parts.slice(0, i).concat(parts.slice(i + chunk)).join(''));
      const verdict = diverges(candidates);
      const hits = [];
      verdict.forEach((v, k) => v && hits.push(k));
      if (hits.length > 0) {
        current = candidates[hits[0]];
        // Most removals that keep the divergence can be made together: try
        // all of them at once before settling for the first.
        if (hits.length > 1) {
          const drop = new Set(hits);
          const all = parts.filter((_, i) => !drop.has(Math.floor(i / chunk))).join('');
          if (diverges([all])[0]) current = all;
        }
        parts = units(current, byLine);
        chunk = Math.min(chunk, Math.max(1, Math.floor(parts.length / 2)));
      } else if (chunk === 1) {
        break;
      } else {
        chunk = Math.floor(chunk / 2);
      }
    }
  }
  return current;
}

// ---------------------------------------------------------------------------
// Known, explained differences (tests/fixtures/differential/known.json): each
// entry names a minimised input pattern (regular expression, optional extra
// `flags`) and says why the difference stands.

function loadKnown() {
  const list = JSON.parse(fs.readFileSync(KNOWN_PATH, 'utf8'));
  return list.map((e) => ({ ...e, re: new RegExp(e.pattern, 'u' + (e.flags || '')) }));
}

function explain(known, minimal) {
  return known.find((e) => e.re.test(minimal)) || null;
}

// Runs `count` documents from `seed`. With `useCmark`, a document counts only
// when both references agree on it. Returns counts and the minimised divergences.
function run({ seed = 1, count = 2000, useCmark = false, batch = 500, onProgress = null, rateOnly = false } = {}) {
  const known = loadKnown();
  const result = { documents: 0, agreeing: 0, differing: 0, unexplained: [], explained: new Map() };
  for (let base = 0; base < count; base += batch) {
    const docs = [];
    for (let i = base; i < Math.min(count, base + batch); i++) docs.push(generate(seed * 1000003 + i));
    const ours = renderVorn(docs);
    docs.forEach((doc, i) => {
      result.documents++;
      const ref = normalise(renderReference(doc));
      if (useCmark && normalise(renderCmark(doc)) !== ref) return;
      result.agreeing++;
      if (normalise(ours[i]) === ref) return;
      result.differing++;
      if (rateOnly) return;
      const stillDiverges = (cands) => {
        const outs = renderVorn(cands);
        return cands.map((c, j) => {
          const ref2 = normalise(renderReference(c));
          if (normalise(outs[j]) === ref2) return false;
          return !useCmark || normalise(renderCmark(c)) === ref2;
        });
      };
      const minimal = minimise(doc, stillDiverges);
      const entry = explain(known, minimal);
      if (entry) result.explained.set(entry.name, (result.explained.get(entry.name) || 0) + 1);
      else result.unexplained.push({ doc, minimal, ours: renderVorn([minimal])[0], ref: renderReference(minimal) });
    });
    if (onProgress) onProgress(result);
  }
  return result;
}

function report(result, verbose) {
  const pct = (100 * result.differing / Math.max(1, result.agreeing)).toFixed(2);
  const lines = [`${result.documents} documents, ${result.agreeing} where the references agree, ` +
    `${result.differing} differ here (${pct}%), ${result.unexplained.length} unexplained`];
  for (const [name, n] of result.explained) lines.push(`  explained ${name}: ${n}`);
  const groups = new Map();
  for (const u of result.unexplained) {
    const g = groups.get(u.minimal) || { n: 0, u };
    g.n++;
    groups.set(u.minimal, g);
  }
  for (const [minimal, g] of [...groups].sort((a, b) => b[1].n - a[1].n)) {
    lines.push(`  ${g.n}x ${JSON.stringify(minimal)}`);
    if (verbose) lines.push(`     vorn: ${JSON.stringify(g.u.ours)}\n     ref:  ${JSON.stringify(g.u.ref)}`);
  }
  return lines.join('\n');
}

module.exports = { rng, generate, normalise, minimise, renderVorn, renderReference, run, report, cmarkAvailable, BATCH };

if (require.main === module) {
  const args = process.argv.slice(2);
  const opt = (name, dflt) => {
    const i = args.indexOf(name);
    return i >= 0 ? Number(args[i + 1]) : dflt;
  };
  const useCmark = args.includes('--cmark') && cmarkAvailable();
  const result = run({
    seed: opt('--seed', 1), count: opt('--count', 20000), useCmark,
    rateOnly: args.includes('--rate-only'),
    onProgress: (r) => process.stderr.write(`\r${r.documents} documents, ${r.differing} differ`),
  });
  process.stderr.write('\n');
  console.log((useCmark ? '[commonmark.js + cmark] ' : '[commonmark.js] ') + report(result, args.includes('--verbose')));
  process.exit(result.unexplained.length ? 1 : 0);
}
