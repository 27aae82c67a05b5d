// The WebAssembly build against the native module, in one process: every
// exported function with every option of its format (from the options
// table, so new options are covered when they arrive), number flags and
// dialects, over the shared corpus as strings and as bytes; the same
// errors (class, message, code) for bad arguments; and streams pushed in
// small chunks. Byte for byte.
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const native = require('../..');
const wasm = require('../../wasm');
const { formats } = require('../../options.js');
const { corpus, BAD_BYTES } = require('./support/wasm_corpus.js');

const FORMAT_OF = {
  renderToHtml: 'html', renderToHtmlMeta: 'html', renderToAST: 'ast', renderToAnsi: 'ansi',
  renderToAnsiMeta: 'ansi', renderToMeta: 'meta', renderToText: 'text', renderToMarkdown: 'markdown', heal: null,
};
const FUNCTIONS = Object.keys(native).filter((k) => typeof native[k] === 'function' && k !== 'createStream');
const DOCS = corpus();

// What a call gives: its value, or its error as class, message and code.
function outcome(fn, args) {
  try {
    const v = fn(...args);
    return Buffer.isBuffer(v) ? { buffer: v.toString('latin1') } : { value: v };
  } catch (err) {
    return { error: err.constructor.name, message: err.message, code: err.code };
  }
}

// Options that are values, not flags: each makes fresh options whose
// functions log every call (the arguments the renderer passes are compared
// too). Functions whose format does not take one refuse it alike.
const VALUE_OPTIONS = {
  highlight: (log) => (code, lang, info) => {
    log.push(['highlight', code, lang, info]);
    return lang ? `<x-hl data-l="${lang}">${code.length}:${code.toUpperCase()}</x-hl>` : undefined;
  },
  rewriteUrl: (log) => (url, kind) => {
    log.push(['rewriteUrl', url, kind]);
    return kind === 'image' ? undefined : `${url}?k=${kind}&u=${encodeURIComponent(url)}`;
  },
  externalLinks: () => ({ target: '_blank', rel: 'noopener noreferrer' }),
  headingIdPrefix: () => 'doc-',
  tocLevels: () => 2,
};

// The option sets of one function: none, each boolean option of its format
// alone, all of them together, each value option (alone and with all the
// booleans), each dialect, and flag numbers. A set is the extra arguments,
// or a function making them with a log of the hooks' calls.
function optionSets(name) {
  const format = FORMAT_OF[name];
  const sets = [[]];
  if (format) {
    const isMeta = name.endsWith('Meta');
    const names = Object.keys(formats[format].options).filter((o) => !(isMeta && o === formats[format].meta));
    for (const o of names) sets.push([{ [o]: true }]);
    const booleans = Object.fromEntries(names.filter((o) => o !== 'debug').map((o) => [o, true]));
    sets.push([booleans]);
    for (const [o, make] of Object.entries(VALUE_OPTIONS)) {
      sets.push((log) => [{ [o]: make(log) }]);
      sets.push((log) => [{ ...booleans, [o]: make(log) }]);
    }
    sets.push((log) => [Object.fromEntries(Object.entries(VALUE_OPTIONS).map(([o, make]) => [o, make(log)]))]);
    for (const d of Object.keys(native.dialects)) sets.push([{ dialect: d }]);
    sets.push([{ dialect: 0xfffff & ~0x80 }]);
    for (const bits of new Set(Object.values(formats[format].options))) sets.push([bits & ~1]);
  }
  // Arguments the functions read or ignore as the native module does.
  sets.push([0xffffffff & ~1, 0], [-1 & ~1], [2.5], ['3'], [null], [4, 0x100 | 0x2]);
  return sets;
}

test('the backends are the native module and the WebAssembly build', () => {
  assert.strictEqual(native.backend, 'native', 'npm test builds the native module');
  assert.strictEqual(wasm.backend, 'wasm');
  assert.deepStrictEqual(Object.keys(wasm).filter((k) => !['init', 'initSync'].includes(k)).sort(), Object.keys(native).sort());
  for (const table of ['flags', 'parserFlags', 'dialects']) assert.deepStrictEqual(wasm[table], native[table]);
});

for (const name of FUNCTIONS) {
  test(`${name}: every document and option set gives the same bytes`, () => {
    const sets = optionSets(name);
    let compared = 0;
    for (const [doc, text] of DOCS) {
      for (const set of sets) {
        const run = (api) => {
          const log = [];
          const args = typeof set === 'function' ? set(log) : set;
          return { ...outcome(api[name], [text, ...args]), log, args: JSON.stringify(args, (k, v) => (typeof v === 'function' ? k : v)) };
        };
        const want = run(native);
        const got = run(wasm);
        if (JSON.stringify(got) !== JSON.stringify(want)) assert.deepStrictEqual(got, want, `${doc} with ${want.args}`);
        compared++;
      }
    }
    assert.ok(compared >= DOCS.length);
  });

  test(`${name}: byte input, offsets into a larger block and invalid UTF-8`, () => {
    const inputs = DOCS.filter((_, i) => i % 7 === 0).map(([doc, text]) => [doc, Buffer.from(text)]);
    for (const bytes of BAD_BYTES) inputs.push([`bytes ${bytes}`, Uint8Array.from(bytes)]);
    const big = Buffer.from('xx# in the middle\n*of* a block\n\nyy');
    inputs.push(['a view into a larger block', new Uint8Array(big.buffer, big.byteOffset + 2, big.length - 4)]);
    for (const [doc, bytes] of inputs) {
      for (const args of [[], [{ heal: true }]]) {
        if (FORMAT_OF[name] === null && args.length) continue;
        assert.deepStrictEqual(outcome(wasm[name], [bytes, ...args]), outcome(native[name], [bytes, ...args]), doc);
      }
    }
  });

  test(`${name}: the same errors for bad arguments`, () => {
    const bad = [[], [undefined], [null], [42], [{}], [[]], [Symbol('s')], [new String('x')], [new Uint16Array(2)],
      [new Uint8ClampedArray(2)], [new DataView(new ArrayBuffer(2))], ['x', { bogus: true }], ['x', { dialect: 'nope' }],
      ['x', { heal: 1 }], ['x', { dialect: 1.5 }], ['x', { dialect: 0x100000 }], ['x', { meta: true }], ['x', { debug: 'yes' }],
      ['x', NaN], ['x', Infinity], ['x', 2 ** 32], ['x', 1n], ['x', 0x80000000], ['x', 'safe'], ['x', 0, 1.5], ['x', 0, 0x100000],
      ['x', 0, 'gfm'], [42, 1.5], [null, { bogus: true }], ['x', undefined, 0]];
    for (const args of bad) {
      const want = outcome(native[name], args);
      assert.deepStrictEqual(outcome(wasm[name], args), want, `${name}(${args.map((a) => typeof a).join(', ')})`);
    }
  });
}

// The text of a stream pushed in chunks: every push result and position.
function streamRun(api, format, options, chunks) {
  const steps = [];
  let s;
  try {
    s = api.createStream(format, options);
  } catch (err) {
    return [{ error: err.constructor.name, message: err.message, code: err.code }];
  }
  for (const c of chunks) steps.push(outcome(s.push, [c]), s.position());
  steps.push(outcome(s.end, []), s.position(), outcome(s.push, ['late']), outcome(s.end, []));
  return steps;
}

test('createStream: the same updates and positions for every format, option set and chunking', () => {
  // A fifth of the documents; not the long single paragraph at the byte
  // edges, which a stream of 4-character pushes parses again on every push
  // (its cost grows with the square of its length) and which the calls
  // above compare whole.
  const docs = DOCS.filter(([, text], i) => i % 5 === 0 && text.length < 65536);
  const chunkings = [
    ['4-character strings', (t) => t.match(/[\s\S]{1,4}/g) || []],
    ['3-byte Buffers', (t) => { const b = Buffer.from(t); const out = []; for (let i = 0; i < b.length; i += 3) out.push(b.subarray(i, i + 3)); return out; }],
  ];
  for (const format of ['html', 'ansi', 'text']) {
    const names = Object.keys(formats[format].options).filter((o) => o !== 'debug');
    const sets = [undefined, { safe: format === 'html' }, { heal: true }, { dialect: 'commonmark' }, ...names.map((o) => ({ [o]: true }))];
    // The hooks travel with the stream on both backends; a throw is the
    // call's outcome.
    if (format === 'html') {
      sets.push({ headingAnchors: true, headingIdPrefix: 'p-', externalLinks: { target: '_blank', rel: 'noopener' },
        rewriteUrl: (url, kind) => (kind === 'image' ? `/cdn/${url}` : undefined),
        highlight: (code, lang) => (lang ? `[${lang}:${code.length}]` : null) });
      sets.push({ highlight: (code) => { if (code.includes('a')) throw new Error(`hook: ${code.length}`); } });
    }
    for (const options of sets) {
      for (const [doc, text] of docs) {
        for (const [how, split] of chunkings) {
          const chunks = split(text);
          assert.deepStrictEqual(streamRun(wasm, format, options, chunks), streamRun(native, format, options, chunks),
            `${format} ${JSON.stringify(options)} ${doc} in ${how}`);
        }
      }
    }
  }
});

test('createStream: the same errors', () => {
  for (const [format, options] of [['bogus'], [7], ['html', { fullDocument: true }], ['ansi', { meta: true }], ['html', 'x'],
    ['html', { bogus: true }], ['markdown'], ['html\u0000x'], ['htmlhtmlhtmlhtmlhtml']]) {
    assert.deepStrictEqual(streamRun(wasm, format, options, ['a']), streamRun(native, format, options, ['a']), String(format));
  }
});

// Below the options layer: the raw functions of both backends, called with
// what index.js never passes, must still refuse alike.
test('the raw functions check their arguments as the native ones do', () => {
  const fs = require('node:fs');
  const path = require('node:path');
  const rawNative = require('../../build/vorn.node');
  const { instantiate } = require('../../wasm/backend.js');
  const rawWasm = instantiate(new WebAssembly.Module(fs.readFileSync(path.join(__dirname, '..', '..', 'wasm', 'vorn.wasm'))));
  const args = [[], ['x', -1], ['x', 1.5], ['x', 'safe'], ['x', {}], ['x', null, 0x100000], ['x', undefined, null], ['x', 0x20],
    ['x', 0x20, 0], [1, -1], [1, 0], ['x', 0xffffffff], ['*x*', 0, 0x200],
    // The hooks argument.
    ['x', 0, 0xf7f0c, 5], ['x', 0, 0xf7f0c, null], ['x', 0, 0xf7f0c, () => {}], ['x', 0, 0xf7f0c, []], ['x', 0, 0xf7f0c, {}],
    ['x', 0, 0xf7f0c, { highlight: 1 }], ['[a](b)', 0, 0xf7f0c, { linkRel: 3 }], ['# h', 2, 0xf7f0c, { headingIdPrefix: 'p-' }],
    ['```js\nx\n```\n', 0, 0xf7f0c, { highlight: () => 7 }], ['[a](b)', 0, 0xf7f0c, { rewriteUrl: () => { throw new Error('no'); } }],
    [1, 0, 0xf7f0c, { highlight: 1 }], ['[[toc]]\n\n# a\n## b\n### c', 0x4000, 0xf7f0c, { tocLevels: 2.5 }],
    ['[[toc]]\n\n# a', 0x4000, 0xf7f0c, { tocLevels: 9 }], ['[[toc]]\n\n# a', 0x4000, 0xf7f0c, { tocLevels: NaN }],
    ['[[toc]]\n\n# a', 0x4000, 0xf7f0c, { tocLevels: '2' }], ['[a](http://x)', 0, 0xf7f0c, { linkTarget: '_top', rewriteUrl: (u) => `${u}/y` }]];
  for (const name of FUNCTIONS) {
    for (const a of args) assert.deepStrictEqual(outcome(rawWasm[name], a), outcome(rawNative[name], a), `${name}(${a.map(String)})`);
  }
  const streamsOf = (raw) => raw[Object.getOwnPropertySymbols(raw).find((k) => k.description === 'vorn.stream')];
  const [n, w] = [streamsOf(rawNative), streamsOf(rawWasm)];
  const calls = [
    (s) => s.streamOpen(), (s) => s.streamOpen(5), (s) => s.streamOpen('html', 'x'), (s) => s.streamOpen('html', 0x40),
    (s) => s.streamOpen('text', 0, 1.5), (s) => s.streamOpen('html', 0x8), (s) => s.streamPush(), (s) => s.streamPush({}, 'x'),
    (s) => s.streamPush(s.streamOpen('html'), 5), (s) => s.streamEnd(), (s) => s.streamEnd({}), (s) => s.streamPosition({}),
    (s) => s.streamPosition(), (s) => s.streamPush(s.streamOpen('html', null, null), '# a\n\nb'),
    (s) => { const h = s.streamOpen('ansi', 0x4); s.streamPush(h, '# x\n\ny'); s.streamEnd(h); return [s.streamPosition(h), outcome(s.streamEnd, [h])]; },
  ];
  calls.forEach((call, i) => assert.deepStrictEqual(outcome(call, [w]), outcome(call, [n]), `stream call ${i}`));
});

// The module's SIMD forms (the core's SSE2 forms through wasm/simd/) against
// the byte-at-a-time forms of the same sources (build-wasm/vorn-bytes.wasm,
// built by `npm test`), on every document, as bytes too.
test('the SIMD build gives what the byte-at-a-time build gives', () => {
  const fs = require('node:fs');
  const path = require('node:path');
  const { buildApi } = require('../../api.js');
  const { instantiate } = require('../../wasm/backend.js');
  const file = path.join(process.env.WASM_BUILD_DIR || path.join(__dirname, '..', '..', 'build-wasm'), 'vorn-bytes.wasm');
  const bytes = buildApi(instantiate(new WebAssembly.Module(fs.readFileSync(file))), 'wasm');
  const docs = [...DOCS, ...BAD_BYTES.map((b) => [`bytes ${b}`, Uint8Array.from(b)])];
  for (const name of FUNCTIONS) {
    for (const [doc, text] of docs) {
      for (const args of name === 'heal' ? [[]] : [[], [{ heal: true }]]) {
        const want = outcome(bytes[name], [text, ...args]);
        const got = outcome(wasm[name], [text, ...args]);
        if (JSON.stringify(got) !== JSON.stringify(want)) assert.deepStrictEqual(got, want, `${name} of ${doc}`);
      }
    }
  }
  const s = [wasm, bytes].map((api) => streamRun(api, 'html', { safe: true }, DOCS.filter((_, i) => i % 10 === 0).map(([, t]) => t).join('\n').match(/[\s\S]{1,7}/g)));
  assert.deepStrictEqual(s[0], s[1]);
});
