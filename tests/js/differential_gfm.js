#!/usr/bin/env node
// Differential GitHub Flavored Markdown testing: a seeded generator of
// GitHub-style documents (tables, task lists, strikethrough, bare links,
// footnotes, raw HTML in prose), rendered by vorn's gfm dialect and by two references,
// cmark-gfm (Debian's package, a process per document) and micromark with
// micromark-extension-gfm (in process). Only documents on which the two
// references agree count; each divergence from them is minimised.
// `node tests/js/differential_gfm.js [--count N] [--seed S] [--verbose] [--rate-only]`
// is the long run for development.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const diff = require('./differential.js');

const ROOT = path.join(__dirname, '..', '..');
const KNOWN_PATH = path.join(ROOT, 'tests', 'fixtures', 'differential', 'known_gfm.json');
const CMARK_GFM = '/usr/bin/cmark-gfm';
const CMARK_ARGS = ['-e', 'table', '-e', 'strikethrough', '-e', 'autolink', '-e', 'tagfilter',
  '-e', 'tasklist', '-e', 'footnotes', '--unsafe'];
// The gfm dialect's parser flags (parser/dialects.h), read from the module.
const GFM_FLAGS = require(path.join(ROOT, 'options.js')).dialects.gfm;

// differential.js's xorshift32, so a seed gives the same documents.
const { rng } = diff;

// ---------------------------------------------------------------------------
// Generator: what READMEs and issues are made of.

const WORDS = ['the', 'a', 'parser', 'install', 'run', 'npm', 'config', 'value', 'is', 'of', 'to',
  'and', 'node', 'Ünï', '日本', 'x', 'H2O', 'cost', 'it\'s', 'v2'];
const URLS = ['https://github.com/user/repo', 'http://example.com', 'https://a.b/c?d=1&e=2',
  'https://en.wikipedia.org/wiki/Markdown_(disambiguation)', 'https://www.npmjs.com/package/@types/node',
  'http://a.com/x*y', 'https://google.com/~y', 'http://localhost:8080/x', 'HTTP://A.COM',
  'https://x.io/a,b', 'ftp://ftp.x.org/pub', 'http://a.b/日本', 'https://a.b/#frag', 'http://a_b.c.com',
  'https://x.y/q=a&amp;b', 'https://a.b/c&hl;', 'http://b-c.x-'];
const WWWS = ['www.example.com', 'www.a.com/path?q=(x)', 'www.commonmark.org/he<lp', 'www.x_y.io',
  'www.a.com:80/x', 'www.ünï.co', 'www.a', 'WWW.A.COM'];
const EMAILS = ['user@example.com', 'a.b-c_d@a.b', 'a_@x.io', 'x+y@mail.example', 'foo@bar',
  'hello@mail+xyz.example', 'a..b@x.io', 'me@a.b-', 'x@a.com'];
const TRAIL = ['', '', '', '.', ',', ':', ';', '!', '?', ')', '*', '_', '~', '"', '\'', ']', '.)', '),'];
const LEAD = ['', '', '', '(', '*', '_', '~', '"', '[', '<', 'x', '/', '\u00a0'];
const RAW = ['<b>bold</b>', '<br>', '<span class="x">s</span>', '<script>alert(1)</script>',
  '<title>t</title>', '<kbd>Ctrl</kbd>', '<!-- note -->', '<img src="a.png">', '<STYLE>', '<textarea>',
  '<iframe src=x>', '<sub>2</sub>'];
// Footnote labels: a few, so that references repeat and some stay undefined.
const NOTES = ['1', '2', 'note', 'Note', 'x y', 'big'];
const ENTITIES = ['&amp;', '&copy;', '&lt;', '&#39;', '&nbsp;', '&bogus;'];

function word(r) {
  return r.pick(WORDS);
}

function bare(r) {
  const k = r.int(3);
  const link = k === 0 ? r.pick(URLS) : k === 1 ? r.pick(WWWS) : r.pick(EMAILS);
  return r.pick(LEAD) + link + r.pick(TRAIL);
}

function inline(r, depth = 0) {
  const k = r.int(26);
  const inner = () => (depth < 2 ? phrase(r, depth + 1, 1 + r.int(3)) : word(r));
  switch (k) {
    case 0: return `*${inner()}*`;
    case 1: return `**${inner()}**`;
    case 2: return `_${inner()}_`;
    case 3: return `~~${inner()}~~`;
    case 4: return `~${inner()}~`;
    case 5: return r.pick(['H~2~O', 'cp ~/a ~/b', 'a ~ b ~ c', '~~ ~~', '~/.bashrc', 'x~~y~~z', '~~~a~~~']);
    case 6: return '`' + r.pick(['npm i', 'a|b', 'x', ' a ', '`', 'http://a.b', '*a*']) + '`';
    case 7: return `[${inner()}](${r.pick(URLS)})`;
    case 8: return `[${word(r)}](/p "${word(r)}")`;
    case 9: return `![${word(r)}](${r.pick(['a.png', 'https://x.y/i.png'])})`;
    case 10: return `[${word(r)}][ref]`;
    case 11: case 12: case 13: return bare(r);
    case 14: return r.pick(RAW);
    case 15: return r.pick(ENTITIES);
    case 16: return r.pick(['\\*', '\\_', '\\|', '\\~', '\\\\']);
    case 17: return `<${r.pick(URLS)}>`;
    case 18: return r.pick([':+1:', '1 < 2', 'a > b', '#12', '@user', 'v1.2.3', 'e.g.', 'a/b']);
    case 19: return `[^${r.pick(NOTES)}]`;
    default: return word(r);
  }
}

function phrase(r, depth, n) {
  const parts = [];
  for (let i = 0; i < n; i++) parts.push(inline(r, depth));
  return parts.join(r.chance(0.85) ? ' ' : '');
}

function paragraph(r) {
  const lines = [];
  for (let i = 1 + r.int(3); i > 0; i--) lines.push(phrase(r, 0, 1 + r.int(6)));
  return lines;
}

function cell(r) {
  return r.chance(0.2) ? '' : phrase(r, 1, 1 + r.int(3)).replace(/\|/g, r.chance(0.5) ? '\\|' : '|');
}

function table(r) {
  const cols = 1 + r.int(4);
  const row = (n) => {
    const cells = [];
    for (let i = 0; i < n; i++) cells.push(cell(r));
    const edge = r.chance(0.7);
    return (edge ? '| ' : '') + cells.join(' | ') + (edge ? ' |' : '');
  };
  const delim = [];
  for (let i = 0; i < cols; i++) delim.push(r.pick(['---', ':--', '--:', ':-:', '-']));
  const lines = [row(r.chance(0.9) ? cols : 1 + r.int(4))];
  lines.push((r.chance(0.7) ? '| ' : '') + delim.join(' | ') + (r.chance(0.6) ? ' |' : ''));
  for (let i = r.int(4); i > 0; i--) lines.push(row(r.chance(0.8) ? cols : 1 + r.int(5)));
  if (r.chance(0.2)) lines.push(r.pick(['# after', '<!-- c -->', '```', '> q', '- item', 'text']));
  return lines;
}

function list(r, depth) {
  const ordered = r.chance(0.3);
  const lines = [];
  for (let i = 1 + r.int(3); i > 0; i--) {
    const marker = ordered ? '1.' : r.pick(['-', '*', '+']);
    const task = r.chance(0.4) ? r.pick(['[ ] ', '[x] ', '[X] ', '[ ]', '[x]']) : '';
    const body = task.endsWith(']') && r.chance(0.5) ? [] : paragraph(r);
    lines.push(`${marker} ${task}${body[0] || ''}`.trimEnd());
    const pad = ' '.repeat(marker.length + 1);
    for (const l of body.slice(1)) lines.push(pad + l);
    if (depth < 2 && r.chance(0.2)) for (const l of list(r, depth + 1)) lines.push(pad + l);
  }
  return lines;
}

function block(r, depth) {
  switch (r.int(12)) {
    case 0: return [`${'#'.repeat(1 + r.int(3))} ${phrase(r, 1, 1 + r.int(3))}`];
    case 1: case 2: return table(r);
    case 3: case 4: return list(r, depth);
    case 5: return depth < 2 ? blocks(r, depth + 1, 2).map((l) => '> ' + l) : paragraph(r);
    case 6: return ['```' + r.pick(['', 'js', 'sh']), phrase(r, 1, 3), '```'];
    case 7: return [r.pick(['<div>', '<details>', '<!-- c -->', '<script>', '<style>', '<textarea>']),
      phrase(r, 1, 2), r.pick(['</div>', '</details>', '-->', '</script>', '</style>', '</textarea>'])];
    case 8: return ['[ref]: ' + r.pick(URLS)];
    case 9: {
      // A footnote definition, now and then with an indented paragraph or
      // list after it.
      const body = paragraph(r);
      const lines = [`[^${r.pick(NOTES)}]: ${body[0]}`, ...body.slice(1).map((l) => (r.chance(0.5) ? '    ' : '') + l)];
      if (r.chance(0.3)) lines.push('', ...paragraph(r).map((l) => '    ' + l));
      if (r.chance(0.15)) lines.push('', ...list(r, 1).map((l) => '    ' + l));
      return lines;
    }
    default: return paragraph(r);
  }
}

function blocks(r, depth, max) {
  const out = [];
  for (let i = 1 + r.int(max); i > 0; i--) {
    if (out.length) out.push(...(r.chance(0.85) ? [''] : []));
    out.push(...block(r, depth));
  }
  return out;
}

function generate(seed) {
  const r = rng(seed);
  return blocks(r, 0, 6).join('\n') + '\n';
}

// ---------------------------------------------------------------------------
// Renderers and comparison.

let micromark = null;
async function loadReferences() {
  if (!micromark) {
    const { micromark: mm } = await import('micromark');
    const { gfm, gfmHtml } = await import('micromark-extension-gfm');
    micromark = (doc) => mm(doc, { allowDangerousHtml: true, allowDangerousProtocol: true,
      extensions: [gfm()], htmlExtensions: [gfmHtml()] });
  }
}

function cmarkGfmAvailable() {
  return fs.existsSync(CMARK_GFM);
}

function renderCmarkGfm(doc) {
  const r = spawnSync(CMARK_GFM, CMARK_ARGS, { input: Buffer.from(doc, 'utf8'), maxBuffer: 1 << 28 });
  if (r.error) throw r.error;
  return r.stdout.toString('utf8');
}

// Beyond differential.js's normalisation: one form for a task box (the
// references write <input type="checkbox" disabled="" /> with or without
// checked="", this system its classed form).
// Footnotes: each writes its own ids, classes and labels (and micromark a
// heading in the section), so a reference becomes [^N], a back-link [back]
// and the section and its items bare tags.
function normaliseFootnotes(html) {
  return html
    .replace(/<sup[^>]*><(?:a|span) [^>]*data-footnote-ref[^>]*>(\d+)<\/(?:a|span)><\/sup>/g, '[^$1]')
    .replace(/<a [^>]*data-footnote-backref[^>]*>↩(?:<sup[^>]*>\d+<\/sup>)?<\/a>/g, '[back]')
    .replace(/<section [^>]*data-footnotes[^>]*>(?:<h2 [^>]*>Footnotes<\/h2>)?/g, '<section>')
    .replace(/<li id="[^"]*fn[-:][^"]*">/g, '<li>');
}

function normalise(html) {
  return diff.normalise(normaliseFootnotes(html)
    .replace(/<li class="task-list-item"><input type="checkbox" class="task-list-item-checkbox" disabled( checked)?>/g,
      (_, c) => `<li>[${c ? 'x' : ' '}]`)
    .replace(/<li><input (?:type="checkbox" )?(checked="" )?disabled="" (?:type="checkbox" )?\/?> ?/g,
      (_, c) => `<li>[${c ? 'x' : ' '}]`)
    .replace(/<li>\[([x ])\]\s+/g, '<li>[$1]'));
}

function loadKnown() {
  const list = JSON.parse(fs.readFileSync(KNOWN_PATH, 'utf8'));
  return list.map((e) => ({ ...e, re: new RegExp(e.pattern, 'u' + (e.flags || '')) }));
}

// Runs `count` documents from `seed`: a document counts when the two
// references agree on it. Returns counts and the minimised divergences.
function run({ seed = 1, count = 300, rateOnly = false, onProgress = null } = {}) {
  const known = loadKnown();
  const result = { documents: 0, agreeing: 0, differing: 0, unexplained: [], explained: new Map() };
  const reference = (doc) => {
    const m = normalise(micromark(doc));
    return normalise(renderCmarkGfm(doc)) === m ? m : null;
  };
  const BATCH = 200;
  for (let base = 0; base < count; base += BATCH) {
    const docs = [];
    for (let i = base; i < Math.min(count, base + BATCH); i++) docs.push(generate(seed * 1000003 + i));
    const ours = diff.renderVorn(docs, GFM_FLAGS);
    docs.forEach((doc, i) => {
      result.documents++;
      const ref = reference(doc);
      if (ref === null) return;
      result.agreeing++;
      if (normalise(ours[i]) === ref) return;
      result.differing++;
      if (rateOnly) return;
      const stillDiverges = (cands) => {
        const outs = diff.renderVorn(cands, GFM_FLAGS);
        return cands.map((c, j) => {
          const ref2 = reference(c);
          return ref2 !== null && normalise(outs[j]) !== ref2;
        });
      };
      const minimal = diff.minimise(doc, stillDiverges);
      const entry = known.find((e) => e.re.test(minimal));
      if (entry) result.explained.set(entry.name, (result.explained.get(entry.name) || 0) + 1);
      else result.unexplained.push({ doc, minimal, ours: diff.renderVorn([minimal], GFM_FLAGS)[0], ref: micromark(minimal) });
    });
    if (onProgress) onProgress(result);
  }
  return result;
}

module.exports = { generate, normalise, run, report: diff.report, loadReferences, cmarkGfmAvailable };

if (require.main === module) {
  const args = process.argv.slice(2);
  const opt = (name, dflt) => {
    const i = args.indexOf(name);
    return i >= 0 ? Number(args[i + 1]) : dflt;
  };
  if (!cmarkGfmAvailable()) {
    console.error(`${CMARK_GFM} is not installed (Debian: apt-get install cmark-gfm)`);
    process.exit(2);
  }
  loadReferences().then(() => {
    const result = run({
      seed: opt('--seed', 1), count: opt('--count', 5000), rateOnly: args.includes('--rate-only'),
      onProgress: (r) => process.stderr.write(`\r${r.documents} documents, ${r.differing} differ`),
    });
    process.stderr.write('\n');
    console.log('[cmark-gfm + micromark-gfm] ' + diff.report(result, args.includes('--verbose')));
    process.exit(result.unexplained.length ? 1 : 0);
  });
}
