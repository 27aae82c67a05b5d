// Stream exactness over documents from a seeded generator (nested lists and
// quotes, blocks that render to nothing, components, fences, tables,
// definitions before and after their uses, front matter, CRLF) fed in
// random chunks that mix Buffers and strings, and over long documents of
// one shape at several sizes. At every step the appended output is the
// final text rendered and the tail the healed rest rendered after it; the
// end result is the whole render. VORN_STREAM_DOCS sets the number of
// generated documents per format (the long run uses 20000).
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const vorn = require('../..');

const FORMATS = { html: vorn.renderToHtml, ansi: vorn.renderToAnsi, text: vorn.renderToText };
const DOCS = Number(process.env.VORN_STREAM_DOCS || 300);

function rng(seed) {
  let s = seed >>> 0;
  const next = () => {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    return s / 4294967296;
  };
  next.int = (n) => Math.floor(next() * n);
  next.pick = (a) => a[next.int(a.length)];
  return next;
}

const LABELS = ['a', 'B', 'foo bar', 'é'];
const WORDS = ['x', 'word', 'é', '漢字', '*em*', '**strong**', '`code`', '[a]', '[B][]', '[foo bar]',
  '[t](/u)', '<http://e.x>', '~~s~~', '&amp;', 'a_b', '\\*', '$m$', '[é]'];

function paragraph(r) {
  const lines = [];
  for (let n = 1 + r.int(3); n > 0; n--) {
    const words = [];
    for (let k = 1 + r.int(5); k > 0; k--) words.push(r.pick(WORDS));
    lines.push(words.join(' ') + (r() < 0.1 ? '  ' : ''));
  }
  return lines;
}

function indent(lines, first, rest) {
  return lines.map((l, i) => (l === '' ? '' : (i === 0 ? first : rest) + l));
}

// Lines of one block; `depth` bounds the nesting.
function block(r, depth) {
  const kinds = ['p', 'p', 'h', 'setext', 'fence', 'def', 'table', 'html', 'hr', 'indented', 'component',
    'emptyquote'];
  if (depth < 3) kinds.push('list', 'list', 'quote', 'quote');
  switch (r.pick(kinds)) {
    case 'p': return paragraph(r);
    case 'h': return ['#'.repeat(1 + r.int(3)) + ' ' + r.pick(WORDS)];
    case 'setext': return [...paragraph(r), r() < 0.5 ? '===' : '---'];
    case 'fence': {
      const body = r() < 0.3 ? [] : paragraph(r);
      return ['```' + (r() < 0.5 ? 'js' : ''), ...body, ...(r() < 0.9 ? ['```'] : [])];
    }
    case 'def': return [`[${r.pick(LABELS)}]: /${r.pick(['u', 'v', 'w'])}${r() < 0.3 ? ' "t"' : ''}`];
    case 'table': {
      const rows = ['| a | b |', '|---|:-:|'];
      for (let n = r.int(3); n > 0; n--) rows.push(`| ${r.pick(WORDS)} | ${r.pick(WORDS)} |`);
      return rows;
    }
    case 'html': return r.pick([['<div>', 'x', '</div>'], ['<!-- c -->'], ['<p>q</p>']]);
    case 'hr': return [r.pick(['---', '***', '___'])];
    case 'indented': return ['    code', ...(r() < 0.5 ? ['    more'] : [])];
    case 'component': {
      const body = r() < 0.3 ? [] : blocks(r, depth + 1, 1 + r.int(2));
      return ['::' + r.pick(['note', 'n', 'tip']), ...body, '::'];
    }
    case 'emptyquote': return r.pick([['>'], ['> [a]: /q'], ['> <!-- c -->'], ['>', '>']]);
    case 'list': {
      const ordered = r() < 0.4;
      const out = [];
      for (let n = 1 + r.int(4), i = 1; n > 0; n--, i++) {
        const marker = ordered ? `${i}. ` : r.pick(['- ', '* ']);
        const body = blocks(r, depth + 1, 1 + r.int(2));
        if (body.length === 0) body.push('');
        out.push(...indent(body, marker, ' '.repeat(marker.length)));
        if (r() < 0.3) out.push('');
      }
      return out;
    }
    case 'quote': return blocks(r, depth + 1, 1 + r.int(3)).map((l) => (l === '' ? '>' : '> ' + l));
  }
  throw new Error('unreachable');
}

function blocks(r, depth, n) {
  const out = [];
  for (let i = 0; i < n; i++) {
    if (i > 0 && r() < 0.8) out.push('');
    out.push(...block(r, depth));
  }
  return out;
}

function documentOf(r) {
  let lines = blocks(r, 0, 1 + r.int(8));
  if (r() < 0.15) lines = ['---', 'title: t', '---', ...lines];
  let text = lines.join('\n') + (r() < 0.8 ? '\n' : '');
  if (r() < 0.2) text = text.replace(/\n/g, '\r\n');
  return text;
}

// Byte chunks of 1 to 24 bytes; a chunk that starts and ends between
// characters is sometimes passed as a string.
function chunksOf(r, text) {
  const bytes = Buffer.from(text, 'utf8');
  const boundary = (i) => i === bytes.length || (bytes[i] & 0xc0) !== 0x80;
  const out = [];
  for (let i = 0; i < bytes.length;) {
    const n = Math.min(1 + r.int(24), bytes.length - i);
    const piece = bytes.subarray(i, i + n);
    out.push(boundary(i) && boundary(i + n) && r() < 0.5 ? piece.toString('utf8') : piece);
    i += n;
  }
  return out;
}

// Streams the chunks, checking the documented rule at every step; returns
// the bytes appended in total (counting what resets discarded).
function check(format, text, chunks, options) {
  const render = (t) => FORMATS[format](t, options);
  const bytes = Buffer.from(text, 'utf8');
  const s = vorn.createStream(format, options);
  let appended = '';
  let total = 0;
  let fed = 0;
  for (const chunk of chunks) {
    const r = s.push(chunk);
    fed += typeof chunk === 'string' ? Buffer.byteLength(chunk) : chunk.length;
    assert.ok(r.reset ? r.keep <= appended.length : r.keep === appended.length, 'keep');
    if (r.reset) appended = appended.slice(0, r.keep);
    appended += r.append;
    total += Buffer.byteLength(r.append);
    const pos = s.position();
    assert.ok(pos.final <= pos.shown && pos.shown <= fed, 'positions inside the text');
    const final = bytes.subarray(0, pos.final).toString('utf8');
    assert.equal(appended, render(final), 'appended output is the final text rendered');
    const shown = bytes.subarray(pos.final, pos.shown).toString('utf8');
    const healed = options && options.dialect !== undefined ? vorn.heal(shown, { dialect: options.dialect }) : vorn.heal(shown);
    const whole = render(final + healed);
    // A definition in the open tail may reach back into final blocks.
    if (whole.startsWith(appended)) assert.equal(r.tail, whole.slice(appended.length), 'tail');
  }
  const r = s.end();
  if (r.reset) appended = appended.slice(0, r.keep);
  total += Buffer.byteLength(r.append);
  assert.equal(r.tail, '');
  assert.equal(appended + r.append, render(text), 'end result is the whole render');
  assert.deepEqual(s.position(), { final: bytes.length, shown: bytes.length });
  return total;
}

for (const format of Object.keys(FORMATS)) {
  test(`stream ${format}: ${DOCS} generated documents in mixed chunks`, () => {
    const r = rng(0x5eed0000 + format.length);
    for (let i = 0; i < DOCS; i++) {
      const text = documentOf(r);
      try {
        check(format, text, chunksOf(r, text));
      } catch (err) {
        err.message = `document ${i} (${format}): ${err.message}\ninput: ${JSON.stringify(text)}`;
        throw err;
      }
    }
  });
}

// Heading ids carried across parts (the generated headings repeat a few
// words, and their reference links may be defined later) and the URL hooks.
test(`stream html: ${DOCS} generated documents with heading ids and URL hooks`, () => {
  const r = rng(0x1d5eed);
  const options = { headingAnchors: true, headingIdPrefix: 'h-', externalLinks: { rel: 'nofollow' },
    rewriteUrl: (url, kind) => (url.startsWith('/u') ? `https://x.io${url}#${kind}` : undefined) };
  for (let i = 0; i < DOCS; i++) {
    const text = documentOf(r);
    try {
      check('html', text, chunksOf(r, text), options);
    } catch (err) {
      err.message = `document ${i}: ${err.message}\ninput: ${JSON.stringify(text)}`;
      throw err;
    }
  }
});

// One long list of generated items (the open tail kept item by item): any
// marker, start number (up to the largest) and indentation, blank lines
// between or inside items, items ending in open fences, sometimes a
// paragraph or another list after it.
function longListOf(r) {
  const ordered = r() < 0.5;
  const bullet = r.pick(['-', '*', '+']);
  const delimiter = r.pick(['.', ')']);
  let number = r.pick([0, 1, 1, 7, 999999990]);
  const lines = [];
  for (let n = 15 + r.int(40); n > 0; n--) {  // often past the kilobyte from which items are kept
    const marker = ' '.repeat(r() < 0.2 ? r.int(4) : 0) +
      (ordered ? `${number++}${delimiter} ` : `${r() < 0.03 ? r.pick(['-', '*', '+']) : bullet} `);
    const body = r() < 0.1 ? [''] : r() < 0.6 ? paragraph(r) : blocks(r, 1, 1 + r.int(2));
    lines.push(...indent(body, marker, ' '.repeat(marker.length)));
    if (r() < 0.1) lines.push('');
  }
  if (r() < 0.2) lines.push(...(r() < 0.5 ? ['', 'after'] : ['after']));
  let text = lines.join('\n') + (r() < 0.8 ? '\n' : '');
  if (r() < 0.1) text = text.replace(/\n/g, '\r\n');
  return text;
}

// One long paragraph, table or fenced code block, sometimes in a block
// quote (the open tail kept line by line): plain lines with now and then a word that can reach past its line
// (emphasis, code, a bracket, a pipe, a hard break), a setext underline or
// a line that interrupts; fences of backticks or tildes with info strings,
// lines that look like closers but are not, closed or left open.
function longBlockOf(r) {
  const lines = [];
  const n = 60 + r.int(80);  // past the kilobyte from which lines are kept
  if (r() < 0.5) {
    const plain = ['some words here', 'more text, and more.', 'é 漢字 x', '    indented', '1) not a list'];
    for (let i = 0; i < n; i++) {
      let line = r.pick(plain);
      if (r() < 0.1) line += ' ' + r.pick(WORDS) + (r() < 0.3 ? '  ' : '');
      lines.push(line);
    }
    if (r() < 0.1) lines.push(r.pick(['===', '---', '| a |', '|---|', '# h', '- item', '> q']));
    // A long line, kept in part from inside it.
    if (r() < 0.3) {
      const words = [];
      for (let k = 300 + r.int(500); k > 0; k--) words.push(r() < 0.01 ? r.pick(WORDS) : r.pick(['a', 'word', 'é', 'x,', ' ']));
      lines.splice(r.int(lines.length + 1), 0, words.join(' '));
    }
  } else if (r() < 0.3) {
    lines.push(r.pick(['| a | b |', 'a | b', '| a |']), r.pick(['|---|:-:|', '--- | ---', '|---|']));
    for (let i = 0; i < n; i++) {
      lines.push(r.pick(['| c | d |', '| ' + r.pick(WORDS) + ' | x |', 'e | f | g', '| \\| |', 'plain', '|']));
    }
  } else {
    const fence = r.pick(['```', '````', '~~~']);
    lines.push(fence + r.pick(['', 'js', ' js title="a.js" {1}', '`x']));
    for (let i = 0; i < n; i++) lines.push(r.pick(['code', '  x < y && z', '', '```', '~~~~', '    ``` x', fence + 'x', '*a*']));
    if (r() < 0.6) lines.push(r.pick([fence, fence + '`', '   ' + fence, fence + ' x']));
  }
  // In a block quote, now and then a lazy line or one that leaves it.
  if (r() < 0.4) {
    for (let i = 0; i < lines.length; i++)
      if (r() > 0.03) lines[i] = (r() < 0.1 ? '>' : '> ') + lines[i];
  }
  if (r() < 0.3) lines.push(...(r() < 0.5 ? ['', 'after'] : ['after']));
  let text = lines.join('\n') + (r() < 0.8 ? '\n' : '');
  if (r() < 0.1) text = text.replace(/\n/g, '\r\n');
  return text;
}

for (const format of Object.keys(FORMATS)) {
  test(`stream ${format}: ${Math.ceil(DOCS / 3)} generated long paragraphs, tables and code blocks`, () => {
    const r = rng(0xb10c0000 + format.length);
    for (let i = 0; i < Math.ceil(DOCS / 3); i++) {
      const text = longBlockOf(r);
      try {
        check(format, text, chunksOf(r, text));
      } catch (err) {
        err.message = `block ${i} (${format}): ${err.message}\ninput: ${JSON.stringify(text)}`;
        throw err;
      }
    }
  });
}

for (const format of Object.keys(FORMATS)) {
  test(`stream ${format}: ${Math.ceil(DOCS / 3)} generated long lists in mixed chunks`, () => {
    const r = rng(0x11570000 + format.length);
    for (let i = 0; i < Math.ceil(DOCS / 3); i++) {
      const text = longListOf(r);
      try {
        check(format, text, chunksOf(r, text));
      } catch (err) {
        err.message = `list ${i} (${format}): ${err.message}\ninput: ${JSON.stringify(text)}`;
        throw err;
      }
    }
  });
}

// The URL hooks apply to the kept part of the tail as to the rest.
test(`stream html: ${Math.ceil(DOCS / 3)} generated long lists and blocks with URL hooks`, () => {
  const r = rng(0x700c);
  const options = { externalLinks: { rel: 'nofollow' },
    rewriteUrl: (url, kind) => (url.startsWith('/u') ? `https://x.io${url}#${kind}` : undefined) };
  for (let i = 0; i < Math.ceil(DOCS / 3); i++) {
    const text = r() < 0.5 ? longListOf(r) : longBlockOf(r);
    try {
      check('html', text, chunksOf(r, text), options);
    } catch (err) {
      err.message = `document ${i}: ${err.message}\ninput: ${JSON.stringify(text)}`;
      throw err;
    }
  }
});

// Footnotes: references anywhere number the notes, and the section
// follows the last block. Generated documents with references and notes
// put between their lines (in lists and quotes too), notes before and
// after their references, some referenced twice, some never.
test(`stream: ${Math.ceil(DOCS / 3)} generated documents with footnotes, every format`, () => {
  const r = rng(0xf007);
  const dialect = vorn.dialects.default | vorn.parserFlags.PARSE_FOOTNOTES;
  for (let i = 0; i < Math.ceil(DOCS / 3); i++) {
    const lines = documentOf(r).split('\n');
    for (let n = 1 + r.int(4); n > 0; n--) {
      const at = r.int(lines.length + 1);
      const label = r.pick(['1', 'a', 'n b']);
      if (r() < 0.5) lines.splice(at, 0, '', `[^${label}]: note *${label}*`, r() < 0.3 ? '    more' : '', '');
      else lines.splice(at, 0, `see[^${label}] and [^${r.pick(['1', 'a', 'x'])}]`);
    }
    // Past the kilobyte a block waits for a definition of its labels.
    if (r() < 0.3) lines.splice(r.int(lines.length + 1), 0, '', 'filler text '.repeat(100), '');
    const text = lines.join('\n');
    for (const format of Object.keys(FORMATS)) {
      try {
        check(format, text, chunksOf(r, text), { dialect });
      } catch (err) {
        err.message = `document ${i} (${format}): ${err.message}\ninput: ${JSON.stringify(text)}`;
        throw err;
      }
    }
  }
});

// Long documents of one shape, as a generator writes them.
const SHAPES = {
  list: (n) => '- a\n'.repeat(n),
  'numbered list': (n) => Array.from({ length: n }, (_, i) => `${i + 1}. item`).join('\n') + '\n',
  'loose list': (n) => '* a *b*\n\n'.repeat(n),
  'list of long items': (n) => '1) a\n   b `c`\n\n   > q\n'.repeat(n),
  'nested list': (n) => '- a\n' + '  - b\n    - c\n'.repeat(n),
  quote: (n) => '> a\n'.repeat(n),
  paragraph: (n) => 'a '.repeat(n) + '\n',
  table: (n) => '| a | b |\n|---|---|\n' + '| c | d |\n'.repeat(n),
  'fenced code': (n) => '```\n' + 'code\n'.repeat(n) + '```\n',
  component: (n) => '::note\n' + 'text\n\n'.repeat(n) + '::\n',
  'definitions first': (n) => '[x]: /u\n\n' + '[x] b\n\n'.repeat(n),
  'uses first': (n) => '[x] b\n\n'.repeat(n) + '[x]: /u\n',
};

test('stream: long documents of one shape at several sizes, exact at every step', () => {
  for (const [name, make] of Object.entries(SHAPES)) {
    for (const n of [10, 100, 400]) {
      const text = make(n);
      const chunks = [];
      for (let i = 0; i < text.length; i += 20) chunks.push(text.slice(i, i + 20));
      for (const format of Object.keys(FORMATS)) {
        try {
          check(format, text, chunks);
        } catch (err) {
          err.message = `${name} x${n} (${format}): ${err.message}`;
          throw err;
        }
      }
    }
  }
});

test('stream: chunks of both kinds keep the order of the bytes', () => {
  const cases = [
    // [chunks, text they stand for]
    [[Buffer.from([0xc3]), '\n\nx'], '\uFFFD\n\nx'],
    [[Buffer.from([0xc3]), 'x', Buffer.from([0xa9])], '\uFFFDx\uFFFD'],
    [[Buffer.from([0xc3]), Buffer.from([0xa9]), 'x'], 'éx'],
    [['a\uD83D', Buffer.from('\uDE00 b')], 'a\uFFFD\uFFFD b'],
    [['a\uD83D', '\uDE00 b'], 'a\uD83D\uDE00 b'],
    [[new Uint8Array([0x61, 0xe6]), new Uint8Array([0xbc, 0xa2])], 'a漢'],
  ];
  for (const [chunks, text] of cases) {
    for (const format of Object.keys(FORMATS)) {
      const s = vorn.createStream(format);
      let out = '';
      for (const c of chunks) {
        const r = s.push(c);
        if (r.reset) out = out.slice(0, r.keep);
        out += r.append;
      }
      const r = s.end();
      if (r.reset) out = out.slice(0, r.keep);
      assert.equal(out + r.append, FORMATS[format](text), `${format} ${JSON.stringify(chunks)}`);
    }
  }
});

test('stream: bad chunks and names are refused with codes', () => {
  const bad = [undefined, null, 123, {}, [65, 66], new Uint16Array([65, 66]), new DataView(new ArrayBuffer(2)),
    new ArrayBuffer(2), true];
  for (const chunk of bad) {
    const s = vorn.createStream('html');
    assert.throws(() => s.push(chunk), { code: 'VORN_INVALID_ARGUMENT' }, String(chunk));
    // The stream is still usable after a refused chunk.
    s.push('a');
    assert.equal(s.end().append, '<p>a</p>\n');
  }
  assert.throws(() => vorn.createStream('html').push(), { code: 'VORN_INVALID_ARGUMENT' });
  const errors = [
    [() => vorn.createStream('html\u0000xyz'), 'VORN_UNKNOWN_FORMAT'],
    [() => vorn.createStream('pdf'), 'VORN_UNKNOWN_FORMAT'],
    [() => vorn.createStream('markdown'), 'VORN_UNKNOWN_FORMAT'],
    [() => vorn.createStream(7), 'VORN_INVALID_FORMAT'],
    [() => vorn.createStream('html', vorn.flags.HTML_FULL_DOCUMENT), 'VORN_STREAM_FLAGS'],
    [() => vorn.createStream('html', 'safe'), 'VORN_INVALID_OPTIONS'],
    [() => vorn.createStream('html', { nope: true }), 'VORN_UNKNOWN_OPTION'],
  ];
  for (const [fn, code] of errors) assert.throws(fn, { code });
  const s = vorn.createStream('text');
  s.push('a\n\nb');
  s.end();
  assert.deepEqual(s.position(), { final: 4, shown: 4 });
  assert.throws(() => s.push('x'), { code: 'VORN_STREAM_ENDED' });
  assert.throws(() => s.end(), { code: 'VORN_STREAM_ENDED' });
});

test('stream: blocks that render to nothing keep the separators of the whole render', () => {
  const cases = [
    ['text', ['x\n\n>\n\n', 'r\n\n']],
    ['text', ['::t\n::\n', 'l\n\n']],
    ['ansi', ['::n\nq\n::\n', '::m\nx\n::\n']],
    ['ansi', ['::n\nq\n::\n', 'a\n\n', '::m\nx\n::\n']],
    ['text', ['x\n\n> [a]: /u\n\n', 'r\n\n']],
    ['ansi', ['x\n\n> <!-- c -->\n\n', '```\n```\n\n', 'r\n\n']],
    ['text', ['a\n\n::c\n::\n\n', '::d\n::\n\n', 'b\n']],
  ];
  for (const [format, chunks] of cases) {
    const s = vorn.createStream(format);
    let out = '';
    for (const c of chunks) {
      const r = s.push(c);
      assert.equal(r.reset, false, JSON.stringify(chunks));
      out += r.append;
    }
    const r = s.end();
    assert.equal(r.reset, false, JSON.stringify(chunks));
    assert.equal(out + r.append, FORMATS[format](chunks.join('')), JSON.stringify(chunks));
  }
});

// Pages that define their references at their end, past the hold: each
// reset keeps the pages before, and the bytes handed out stay within twice
// the final output.
test('stream: a reset resends only from the part it changes', () => {
  let text = '';
  for (let p = 0; p < 30; p++)
    text += `# Page ${p}\n\nSee [r${p}] and [é${p}].\n\n` + 'Filler text of the page.\n\n'.repeat(60) + `[r${p}]: /r${p}\n[é${p}]: /s\n\n`;
  for (const format of Object.keys(FORMATS)) {
    const chunks = [];
    for (let i = 0; i < text.length; i += 20) chunks.push(text.slice(i, i + 20));
    const sent = check(format, text, chunks);
    const final = Buffer.byteLength(FORMATS[format](text));
    assert.ok(sent <= 2 * final + 65536, `${format}: ${sent} bytes handed out for ${final}`);
    let resets = 0;
    const s = vorn.createStream(format);
    let kept = [];
    for (const c of chunks) {
      const r = s.push(c);
      if (r.reset) {
        resets++;
        kept.push(r.keep);
      }
    }
    assert.equal(resets, 30, format);
    // Every reset after the first page keeps the pages before it.
    assert.ok(kept.slice(1).every((k, i) => k > kept[i]), `${format}: ${kept.join(' ')}`);
  }
});

test('stream: a reset from the first block reads the front matter as the whole text does', () => {
  // The front matter and the use (not held: no bracket is followed by
  // anything but "[" or "(") become final at once.
  const head = '---\ntitle: t\n---\nSee [a][](x).\n\nx\n';
  const text = head + 'Filler text.\n\n'.repeat(20) + '[a]: /u\n\nend\n';
  for (const format of Object.keys(FORMATS)) {
    const chunks = [head];
    for (let i = head.length; i < text.length; i += 20) chunks.push(text.slice(i, i + 20));
    check(format, text, chunks);
  }
});
