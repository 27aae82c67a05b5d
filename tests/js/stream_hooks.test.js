'use strict';
// createStream('html') with heading ids and the renderer hooks: at every
// push the appended output is the final text rendered whole and the tail
// the healed rest rendered after it (the open tail's code shown escaped),
// ids never change once their heading is final, highlight runs once per
// code block, and a hook's throw leaves the view as it was.
const test = require('node:test');
const assert = require('node:assert/strict');
const vorn = require('../..');

function rng(seed) {
  let x = seed >>> 0;
  return () => {
    x ^= x << 13;
    x >>>= 0;
    x ^= x >>> 17;
    x ^= x << 5;
    x >>>= 0;
    return x / 0x100000000;
  };
}

const CHUNKINGS = {
  bytes: (buf) => Array.from(buf, (_, i) => buf.subarray(i, i + 1)),
  random: (buf) => {
    const rand = rng(buf.length * 7919 + 1);
    const out = [];
    for (let i = 0; i < buf.length;) {
      const n = 1 + Math.floor(rand() * 24);
      out.push(buf.subarray(i, i + n));
      i += n;
    }
    return out;
  },
  lines: (buf) => buf.toString('utf8').split(/(?<=\n)/).map((l) => Buffer.from(l)),
};

const DOCS = {
  repeated: '# A\n\ntext\n\n# A\n\n## A\n\nA\n===\n\n# A\n',
  explicit: '# A {#a-1}\n\n# A\n\n# A\n\n## B {#x}\n\n# x\n\n# x\n',
  empty: '#\n\n# \n\n## #\n\n# !!!\n\n# section\n\n#\n',
  unicode: '# Ünïcode Ärger\n\n# Ünïcode ärger\n\n# 漢字 and `code`\n\n# [link](/u) *em*\n',
  // A definition that arrives later changes the text of an earlier
  // heading (the reference becomes a link: its brackets leave the slug).
  reachBack: '# [foo][bar]\n\n# foo\n\npara\n\n[bar]: /u\n\n# foo\n',
  links: '[a](https://x.io/p) [b](/rel) [c](#frag) <http://auto.io> ![i](//cdn.io/i.png)\n\n' +
    '[d][r] and [e]\n\n[r]: https://ref.io\n[e]: ./local\n\n# [h](http://h.io)\n',
  code: '# Code\n\n```js\nlet a = 1 < 2;\n```\n\n    indented\n    code\n\n~~~\nno lang\n~~~\n\n' +
    '- item\n\n  ```py\n  x = 1\n  ```\n\n```js\nlet a = 1 < 2;\n```\n',
};

// What a stream shows of the open tail: the same render with the
// highlight hook's blocks escaped.
function withoutHighlight(options) {
  const { highlight, ...rest } = options;
  return rest;
}

// Streams `chunks`, checking the documented rule at each step against
// renders with `same` (options that render as `options` do, without the
// side effects the test counts).
function run(text, options, chunks, same = options) {
  const render = (t, o = same) => vorn.renderToHtml(t, o);
  const bytes = Buffer.from(text, 'utf8');
  const s = vorn.createStream('html', options);
  let appended = '';
  let fed = 0;
  let resets = 0;
  for (const chunk of chunks) {
    const r = s.push(chunk);
    fed += chunk.length;
    if (r.reset) {
      resets++;
      assert.ok(r.keep <= appended.length);
    } else {
      assert.equal(r.keep, appended.length, 'keep');
    }
    appended = appended.slice(0, r.keep) + r.append;
    const pos = s.position();
    const final = bytes.subarray(0, pos.final).toString('utf8');
    assert.equal(appended, render(final), 'appended output is the final text rendered');
    const shown = final + vorn.heal(bytes.subarray(pos.final, pos.shown).toString('utf8'));
    const plain = withoutHighlight(same);
    const before = render(final, plain);
    const whole = render(shown, plain);
    if (whole.startsWith(before)) assert.equal(r.tail, whole.slice(before.length), 'tail');
  }
  const r = s.end();
  appended = appended.slice(0, r.keep) + r.append;
  assert.equal(r.tail, '');
  assert.equal(appended, render(text), 'end result is the whole render');
  return { resets, output: appended };
}

const ids = (html) => [...html.matchAll(/<h\d id="([^"]*)"/g)].map((m) => m[1]);

test('stream: heading ids, anchors and prefixes match the whole render at every step', () => {
  const optionSets = [
    { headingIds: true },
    { headingAnchors: true, headingIdPrefix: 'user-content-' },
    { headingIds: true, safe: true },
    { headingIds: true, heal: true },
  ];
  for (const [name, text] of Object.entries(DOCS)) {
    for (const options of optionSets) {
      for (const [mode, chunking] of Object.entries(CHUNKINGS)) {
        const label = `${name} ${JSON.stringify(options)} ${mode}`;
        try {
          const { output } = run(text, options, chunking(Buffer.from(text)));
          if (!options.safe) assert.equal(new Set(ids(output)).size, ids(output).length, 'ids unique');
        } catch (err) {
          err.message = `${label}: ${err.message}`;
          throw err;
        }
      }
    }
  }
});

test('stream: an id given to a final heading never changes', () => {
  const text = DOCS.repeated + DOCS.empty + DOCS.repeated;
  const s = vorn.createStream('html', { headingIds: true });
  let appended = '';
  for (const chunk of CHUNKINGS.bytes(Buffer.from(text))) {
    const r = s.push(chunk);
    assert.equal(r.reset, false);
    const before = ids(appended);
    appended += r.append;
    // Later headings take later suffixes; the ids of the tail start
    // where the final part's pool left off.
    assert.deepEqual(ids(appended).slice(0, before.length), before);
    const tailIds = ids(r.tail);
    for (const id of tailIds) assert.ok(!before.includes(id), `tail id ${id} repeats a final one`);
  }
  appended += s.end().append;
  assert.deepEqual(ids(appended), ids(vorn.renderToHtml(text, { headingIds: true })));
  assert.ok(ids(appended).includes('a-3'), 'suffixes counted across parts');
});

test('stream: rewriteUrl and externalLinks match the whole render at every step', () => {
  const rewrites = [];
  const optionSets = [
    { externalLinks: { target: '_blank', rel: 'noopener noreferrer' } },
    { rewriteUrl: (url, kind) => (kind === 'image' ? undefined : `https://proxy.io/?${kind}=${url}`) },
    { rewriteUrl: (url, kind) => { rewrites.push(kind); return url.startsWith('/') ? `https://site.io${url}` : null; },
      externalLinks: { rel: 'nofollow' }, safe: true },
    { rewriteUrl: () => 'javascript:alert(1)', safe: true, headingIds: true },
  ];
  for (const text of [DOCS.links, DOCS.reachBack]) {
    for (const options of optionSets) {
      for (const [mode, chunking] of Object.entries(CHUNKINGS)) {
        try {
          run(text, options, chunking(Buffer.from(text)));
        } catch (err) {
          err.message = `${JSON.stringify(text)} ${JSON.stringify(options)} ${mode}: ${err.message}`;
          throw err;
        }
      }
    }
  }
  assert.ok(['link', 'image', 'autolink'].every((k) => rewrites.includes(k)));
});

test('stream: highlight runs once per code block, when it becomes final', () => {
  for (const [mode, chunking] of Object.entries(CHUNKINGS)) {
    const calls = [];
    const highlight = (code, lang) => (lang ? `<span class="hl">${lang}:${code.length}</span>` : undefined);
    const counted = (...args) => {
      calls.push(args);
      return highlight(...args);
    };
    const text = DOCS.code + DOCS.reachBack;
    run(text, { highlight: counted, headingIds: true }, chunking(Buffer.from(text)), { highlight, headingIds: true });
    const whole = [];
    vorn.renderToHtml(text, { highlight: (...a) => { whole.push(a); } });
    // The last block is the same code as the first: a block of the same
    // code, language and info string may reuse the first one's result.
    assert.deepEqual(calls, whole.slice(0, calls.length), mode);
    assert.ok(calls.length >= whole.length - 1, `${mode}: ${calls.length} calls for ${whole.length} blocks`);
  }
});

test('stream: the open tail shows its code block escaped, without calling highlight', () => {
  let called = 0;
  const s = vorn.createStream('html', { highlight: () => { called++; return '<b>x</b>'; } });
  let r = s.push('```js\nif (a < b) {\n');
  assert.equal(r.append, '');
  assert.equal(r.tail, '<pre><code class="language-js">if (a &lt; b) {\n</code></pre>\n');
  assert.equal(called, 0);
  r = s.push('}\n```\n\nnext');
  assert.equal(r.append, '<pre><code class="language-js"><b>x</b></code></pre>\n');
  assert.equal(called, 1);
  r = s.end();
  assert.equal(r.append, '<p>next</p>\n');
  assert.equal(called, 1, 'the final check at end() reuses the result');
});

test('stream: a hook that throws fails push() or end() with its own error', () => {
  const boom = new Error('boom');
  const cases = [
    // A closed fence is final at once; an open one at end(); a link's
    // URL is rewritten in the tail too.
    { chunks: ['ok\n\n', '```\nbad\n```\n'], at: 'push', options: { highlight: (c) => { if (c === 'bad\n') throw boom; } } },
    { chunks: ['ok\n\n', '```\nbad\n'], at: 'end', options: { highlight: (c) => { if (c === 'bad\n') throw boom; } } },
    { chunks: ['ok\n\n', '[x](/bad)'], at: 'push', options: { rewriteUrl: (u) => { if (u === '/bad') throw boom; } } },
  ];
  for (const { chunks, at, options } of cases) {
    const s = vorn.createStream('html', options);
    let appended = '';
    const last = chunks.length - 1;
    chunks.forEach((c, i) => {
      if (at === 'push' && i === last) {
        assert.throws(() => s.push(c), (e) => e === boom);
      } else {
        appended += s.push(c).append;
      }
    });
    if (at === 'end') assert.throws(() => s.end(), (e) => e === boom);
    assert.equal(appended, '<p>ok</p>\n', 'only whole blocks were appended before the throw');
    // The stream is unusable after a failed call, and says so.
    assert.throws(() => s.push('more'), { code: /^VORN_/ });
  }
});

test('stream: a hook that returns a non-string fails the call', () => {
  const s = vorn.createStream('html', { highlight: () => 42 });
  assert.equal(s.push('```\nx').append, '');
  assert.throws(() => s.push('\n```\n'), { code: 'VORN_INVALID_HOOK_RESULT' });
});

test('stream: highlight.js on a real README, in line chunks, gives the whole render', () => {
  const hljs = require('highlight.js');
  const fs = require('node:fs');
  const path = require('node:path');
  const text = fs.readFileSync(path.join(__dirname, '..', '..', 'README.md'), 'utf8');
  const highlight = (code, lang) => (lang && hljs.getLanguage(lang) ? hljs.highlight(code, { language: lang }).value : undefined);
  let calls = 0;
  const counted = (code, lang) => {
    calls++;
    return highlight(code, lang);
  };
  const { output } = run(text, { highlight: counted, headingAnchors: true }, CHUNKINGS.lines(Buffer.from(text)),
    { highlight, headingAnchors: true });
  assert.ok(output.includes('<span class="hljs-'), 'highlighted');
  let blocks = 0;
  vorn.renderToHtml(text, { highlight: () => { blocks++; } });
  assert.ok(calls <= blocks && calls > 0, `${calls} calls for ${blocks} code blocks`);
});
