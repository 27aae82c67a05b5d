// Stream renderer properties over every CommonMark example and the render
// fixtures, each fed in 1-byte chunks, in random chunk sizes and line by
// line: the end result is renderToHtml of the whole text byte for byte; at
// every step the appended output is renderToHtml of the final text and the
// tail is the healed, held-back rest rendered after it; appended output is
// only ever replaced through reset.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vorn = require('../..');
const { readCases } = require('./support/fixture_cases.js');

const FIXTURES = path.join(__dirname, '..', 'fixtures', 'render');

function untab(s) {
  return s.replace(/\u2192/g, '\t');
}

// Inputs of the fixture files (the cases' first block), with their flags.
function fixtureInputs() {
  const out = [];
  for (const f of fs.readdirSync(FIXTURES).filter((n) => n.endsWith('.txt'))) {
    for (const { header, input } of readCases(path.join(FIXTURES, f))) {
      const m = /\[([A-Z_|]+)\]\s*$/.exec(header);
      const flags = m ? m[1].split('|').reduce((a, n) => a | vorn.flags[n], 0) : 0;
      out.push({ name: `${f}: ${header}`, text: input, flags });
    }
  }
  return out;
}

function inputs() {
  const cm = require('commonmark-spec').tests.map((ex) => ({
    name: `example ${ex.number}`,
    text: untab(ex.markdown),
    flags: 0,
  }));
  // A stream cannot wrap or count the whole output: cases that ask for a
  // full document or the metadata trailer are left out.
  const whole = vorn.flags.HTML_FULL_DOCUMENT | vorn.flags.HTML_META;
  return cm.concat(fixtureInputs().filter((f) => !(f.flags & whole)));
}

function rng(seed) {
  let s = seed >>> 0;
  return () => {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    return s / 4294967296;
  };
}

// Chunkings of the UTF-8 bytes: Buffers, so that 1-byte chunks split
// characters as a network read would.
const CHUNKINGS = {
  bytes: (buf) => Array.from(buf, (_, i) => buf.subarray(i, i + 1)),
  random: (buf, rand) => {
    const out = [];
    for (let i = 0; i < buf.length;) {
      const n = 1 + Math.floor(rand() * 24);
      out.push(buf.subarray(i, i + n));
      i += n;
    }
    return out;
  },
  lines: (buf) => {
    const out = [];
    let from = 0;
    for (let i = 0; i < buf.length; i++) {
      if (buf[i] === 0x0a) {
        out.push(buf.subarray(from, i + 1));
        from = i + 1;
      }
    }
    if (from < buf.length) out.push(buf.subarray(from));
    return out;
  },
};

// The documented rule for one step: the final text renders as it would in
// the whole document, and the tail is the shown part of the rest, healed,
// rendered after it. When a definition in the open tail reaches back into
// final blocks the rule's whole render differs from what was appended;
// those steps are counted (they end in a reset once the definition is final).
function checkStep(render, bytes, pos, appended, tail, flags, stats) {
  const final = bytes.subarray(0, pos.final).toString('utf8');
  assert.equal(appended, render(final, flags), 'appended output is the final text rendered');
  const shown = bytes.subarray(pos.final, pos.shown).toString('utf8');
  const whole = render(final + vorn.heal(shown), flags);
  if (!whole.startsWith(appended)) {
    stats.reachBack++;
    return;
  }
  assert.equal(tail, whole.slice(appended.length), 'tail is the healed rest rendered after it');
}

const FORMATS = {
  html: vorn.renderToHtml,
  ansi: vorn.renderToAnsi,
  text: vorn.renderToText,
};

function run(format, input, chunks, stats) {
  const render = FORMATS[format];
  const bytes = Buffer.from(input.text, 'utf8');
  const s = vorn.createStream(format, input.flags);
  let appended = '';
  let fed = 0;
  for (const chunk of chunks) {
    const r = s.push(chunk);
    fed += chunk.length;
    // The view keeps `keep` characters of what it holds: all of it unless
    // a reset dropped the output from the first part that changed.
    assert.ok(r.reset ? r.keep <= appended.length : r.keep === appended.length, 'keep');
    if (r.reset) {
      stats.resets++;
      appended = appended.slice(0, r.keep);
    }
    appended += r.append;
    const pos = s.position();
    assert.ok(pos.final <= pos.shown && pos.shown <= fed, 'positions inside the text');
    checkStep(render, bytes.subarray(0, fed), pos, appended, r.tail, input.flags, stats);
  }
  const r = s.end();
  if (r.reset) {
    stats.resets++;
    appended = appended.slice(0, r.keep);
  }
  assert.equal(r.tail, '', 'end() leaves no tail');
  assert.equal(appended + r.append, render(input.text, input.flags), 'end result is the whole render');
}

// Fixture flags are HTML renderer bits: the other formats run them with 0.
for (const format of Object.keys(FORMATS)) {
  for (const [mode, chunking] of Object.entries(CHUNKINGS)) {
    test(`stream ${format}: every example and fixture, ${mode} chunks`, () => {
      const rand = rng(20261221);
      const stats = { resets: 0, reachBack: 0 };
      for (const input of inputs()) {
        const chunks = chunking(Buffer.from(input.text, 'utf8'), rand);
        const use = format === 'html' ? input : { ...input, flags: 0 };
        try {
          run(format, use, chunks, stats);
        } catch (err) {
          err.message = `${input.name} (${format}, ${mode}): ${err.message}\ninput: ${JSON.stringify(input.text)}`;
          throw err;
        }
      }
      console.log(`stream ${format} ${mode}: ${stats.resets} resets, ${stats.reachBack} steps with a definition reaching back`);
    });
  }
}

test('stream: what the view holds back', () => {
  const cases = [
    // [typed so far, tail shown]
    ['Here is **', '<p>Here is</p>\n'],
    ['Here is **bo', '<p>Here is <strong>bo</strong></p>\n'],
    ['a ~~', '<p>a</p>\n'],
    ['Use `', '<p>Use</p>\n'],
    ['A [link](http://ex', '<p>A link</p>\n'],
    ['| a | b |\n|---|', '<p>| a | b |</p>\n'],
    ['text\n- ', '<p>text</p>\n'],
    ['1.', ''],
    ['a &am', '<p>a</p>\n'],
    ['a \\', '<p>a</p>\n'],
    ['```\ncode **', '<pre><code>code **\n</code></pre>\n'],
    ['Here is **bold\n', '<p>Here is <strong>bold</strong></p>\n'],
  ];
  for (const [typed, tail] of cases) {
    const s = vorn.createStream('html');
    assert.equal(s.push(typed).tail, tail, JSON.stringify(typed));
  }
});

test('stream: a definition after its use', () => {
  // Held while the definition may still come: no reset.
  const near = vorn.createStream('html');
  let out = '';
  for (const ch of 'See [ref].\n\n[ref]: /u\n\nafter\n') {
    const r = near.push(ch);
    assert.equal(r.reset, false);
    out += r.append;
  }
  out += near.end().append;
  assert.equal(out, vorn.renderToHtml('See [ref].\n\n[ref]: /u\n\nafter\n'));
  // Far away (past the hold): the earlier block was final, so it is reset.
  const text = 'See [ref].\n\n' + 'filler text.\n\n'.repeat(100) + '[ref]: /u\n\nend\n';
  const far = vorn.createStream('html');
  let resets = 0;
  out = '';
  for (let i = 0; i < text.length; i += 20) {
    const r = far.push(text.slice(i, i + 20));
    if (r.reset) {
      resets++;
      out = out.slice(0, r.keep);
    }
    out += r.append;
  }
  const r = far.end();
  if (r.reset) {
    resets++;
    out = out.slice(0, r.keep);
  }
  assert.equal(out + r.append, vorn.renderToHtml(text));
  assert.equal(resets, 1);
});

test('stream: API errors', () => {
  assert.throws(() => vorn.createStream('pdf'), /Unknown stream format/);
  assert.throws(() => vorn.createStream('markdown'), /Unknown stream format/);
  assert.throws(() => vorn.createStream('html', vorn.flags.HTML_FULL_DOCUMENT), /not supported/);
  assert.throws(() => vorn.createStream('ansi', vorn.flags.ANSI_META), /not supported/);
  const s = vorn.createStream('html');
  s.end();
  assert.throws(() => s.push('x'), /ended/);
  assert.throws(() => s.end(), /ended/);
});

test('stream: options as the renderers take them; heal at the end only with the heal option', () => {
  const text = 'Here is **bold';
  const plain = vorn.createStream('html');
  plain.push(text);
  assert.equal(plain.end().append, vorn.renderToHtml(text));
  for (const options of [{ heal: true }, vorn.flags.RENDER_HEAL]) {
    const healed = vorn.createStream('html', options);
    assert.equal(healed.push(text).tail, '<p>Here is <strong>bold</strong></p>\n');
    assert.equal(healed.end().append, '<p>Here is <strong>bold</strong></p>\n');
  }
  // A stray star in a finished paragraph is not closed at the end of the
  // document: the tail is healed on its own (whole-text heal would add "*").
  const stray = 'a * b *c\n\nnext **x';
  const s = vorn.createStream('html', { heal: true });
  let out = s.push(stray).append;
  out += s.end().append;
  assert.equal(out, vorn.renderToHtml('a * b *c\n\n') + vorn.renderToHtml('next **x**'));
  assert.throws(() => vorn.createStream('html', { nope: true }), /unknown option/);
  assert.equal(vorn.createStream('text', { dialect: 'commonmark' }).push('~~a~~\n\n').append, '~~a~~\n');
});
