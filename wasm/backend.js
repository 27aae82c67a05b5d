'use strict';
// The WebAssembly build's raw functions: the native module's nine functions
// and its stream functions over an instance of vorn.wasm, with the native
// module's argument rules, results and errors. api.js builds the public API
// on them as it does on the native module. Runs in any JavaScript runtime.

// The functions in the order of the module's call table (wasm/exports.cpp).
const FUNCTIONS = ['renderToHtml', 'renderToHtmlMeta', 'renderToAST', 'renderToAnsi', 'renderToAnsiMeta', 'renderToMeta',
  'renderToText', 'renderToMarkdown', 'heal'];
const BUFFER_RESULT = new Set(['renderToHtmlMeta', 'renderToAnsiMeta']);
const MODULE_PARSE_FLAGS = 0xf7f0c;

// Statuses of the module's calls (CallStatus in wasm/exports.cpp).
const CALL_OK = 0;
const CALL_ALLOCATION_FAILED = 1;
const CALL_ENTRY_FAILED = 2;
const CALL_UNKNOWN_FORMAT = 3;
const CALL_REFUSED_FLAGS = 4;
const CALL_STREAM_ENDED = 5;
const CALL_TOO_LARGE = 6;

// The messages and codes the native module throws.
const CODES = {
  'Expected 1 argument': 'VORN_MISSING_ARGUMENT',
  'Expected a string or Buffer as the first argument': 'VORN_INVALID_ARGUMENT',
  'Markdown document too large (4 GiB or more)': 'VORN_INPUT_TOO_LARGE',
  'Allocation failed': 'VORN_ALLOCATION_FAILED',
  'Markdown parsing failed': 'VORN_PARSE_FAILED',
  'Markdown heal failed': 'VORN_HEAL_FAILED',
};

// An Error as the native module makes one: with `code` when it has one.
function fault(message, withCode = true, Kind = Error) {
  const err = new Kind(message);
  if (withCode && CODES[message]) err.code = CODES[message];
  return err;
}

const encoder = new TextEncoder();
const decoder = new TextDecoder('utf-8', { ignoreBOM: true });
const isBytes = (v) => v instanceof Uint8Array || (ArrayBuffer.isView(v) && Object.prototype.toString.call(v) === '[object Uint8Array]');
// Results that hold a NUL byte and JSON come back as Buffers in Node, as
// from the native module, and as Uint8Arrays elsewhere.
const NodeBuffer = typeof Buffer === 'function' && typeof Buffer.from === 'function' ? Buffer : null;

// A WebAssembly.Instance of vorn.wasm -> the raw functions. `stderr(bytes)`
// receives what the module writes to standard error (the debug flag's
// "VORN: ..." lines); by default they go to console.error.
function instantiate(module, options = {}) {
  let memory = null;
  let line = '';
  const stderr = options.stderr || ((bytes) => {
    const lines = (line + decoder.decode(bytes)).split('\n');
    line = lines.pop();
    for (const l of lines) console.error(l);
  });
  // The little of WASI the C library asks for: writes to standard error.
  const wasi = {
    fd_write(fd, iovs, count, written) {
      const view = new DataView(memory.buffer);
      let total = 0;
      for (let i = 0; i < count; i++) {
        const at = view.getUint32(iovs + i * 8, true);
        const n = view.getUint32(iovs + i * 8 + 4, true);
        if (fd === 2 || fd === 1) stderr(new Uint8Array(memory.buffer, at, n).slice());
        total += n;
      }
      view.setUint32(written, total, true);
      return 0;
    },
    fd_close: () => 0,
    fd_seek: () => 70, // ESPIPE: standard error cannot seek
  };
  const instance = new WebAssembly.Instance(module, { wasi_snapshot_preview1: wasi });
  const x = instance.exports;
  memory = x.memory;
  if (x._initialize) x._initialize();
  // One record for every call's result (CallResult: five 32-bit words).
  const slot = x.vorn_alloc(20);
  if (!slot) throw fault('Allocation failed');
  const word = (i) => new Uint32Array(memory.buffer, slot, 5)[i];

  // Copies a string's UTF-8 into a block of the module: [pointer, size].
  // Room for three bytes per UTF-16 unit always suffices.
  function putString(text) {
    const room = text.length * 3;
    const at = x.vorn_alloc(room);
    if (!at) {
      const bytes = encoder.encode(text);
      return putBytes(bytes);
    }
    const { written } = encoder.encodeInto(text, new Uint8Array(memory.buffer, at, room));
    return [at, written];
  }

  function putBytes(bytes) {
    const at = x.vorn_alloc(bytes.length);
    if (!at) return [0, 0];
    new Uint8Array(memory.buffer, at, bytes.length).set(bytes);
    return [at, bytes.length];
  }

  // The block at (pointer, size) as a string or bytes; frees it.
  function take(at, size, asBytes) {
    if (!at) return asBytes ? (NodeBuffer ? NodeBuffer.alloc(0) : new Uint8Array(0)) : '';
    const view = new Uint8Array(memory.buffer, at, size);
    const value = asBytes ? (NodeBuffer ? NodeBuffer.from(view) : view.slice()) : decoder.decode(view);
    x.vorn_free(at);
    return value;
  }

  const raw = {};
  FUNCTIONS.forEach((name, id) => {
    const failure = name === 'heal' ? 'Markdown heal failed' : 'Markdown parsing failed';
    const asBytes = BUFFER_RESULT.has(name);
    raw[name] = {
      [name](markdown, flags, parse) {
        const argc = arguments.length;
        if (argc === 0) throw fault('Expected 1 argument');
        const bytes = isBytes(markdown);
        if (!bytes && typeof markdown !== 'string') throw fault('Expected a string or Buffer as the first argument');
        if (bytes && markdown.length >= 0xffffffff) throw fault('Markdown document too large (4 GiB or more)');
        const [at, size] = bytes ? putBytes(markdown) : putString(markdown);
        if (!at) throw fault('Allocation failed');
        const numbers = (typeof flags === 'number' ? 1 : 0) | (typeof parse === 'number' ? 2 : 0);
        const status = x.vorn_call(id, at, size, bytes ? 1 : 0, argc, flags >>> 0, parse >>> 0, numbers, slot);
        x.vorn_free(at);
        if (status === CALL_ALLOCATION_FAILED) throw fault('Allocation failed');
        if (status !== CALL_OK) throw fault(failure);
        return take(word(0), word(1), asBytes);
      },
    }[name];
  });

  // Streams live in the module until their handle is collected.
  const streams = new FinalizationRegistry((at) => x.vorn_stream_free(at));
  const handles = new WeakMap();
  const streamOf = (handle) => {
    const at = typeof handle === 'object' && handle !== null ? handles.get(handle) : undefined;
    if (!at) throw new TypeError('Expected a stream handle');
    return at;
  };
  function streamResult(status) {
    if (status === CALL_TOO_LARGE) throw fault('Markdown document too large (4 GiB or more)', false);
    if (status === CALL_STREAM_ENDED) throw fault('Stream already ended', false);
    if (status !== CALL_OK) throw fault('Markdown parsing failed', false);
    const reset = word(4) !== 0;
    const append = take(word(0), word(1), false);
    const tail = take(word(2), word(3), false);
    return { append, tail, reset };
  }
  raw[Symbol('vorn.stream')] = {
    streamOpen(format, flags, parse) {
      if (arguments.length < 1 || typeof format !== 'string') throw new TypeError('Expected a format name');
      const [name, size] = putString(format);
      if (!name) throw fault('Allocation failed', false);
      const render = typeof flags === 'number' ? flags >>> 0 : 0;
      const parser = arguments.length >= 3 && typeof parse === 'number' ? parse >>> 0 : MODULE_PARSE_FLAGS;
      const status = x.vorn_stream_open(name, size, render, parser, slot);
      x.vorn_free(name);
      if (status === CALL_UNKNOWN_FORMAT) throw fault('Unknown stream format', false);
      if (status === CALL_REFUSED_FLAGS) throw fault('Flags not supported by a stream', false);
      if (status !== CALL_OK) throw fault('Allocation failed', false);
      const handle = {};
      handles.set(handle, word(0));
      streams.register(handle, word(0));
      return handle;
    },
    streamPush(handle, chunk) {
      if (arguments.length < 2) throw fault('Expected 2 arguments', false);
      const s = streamOf(handle);
      if (typeof chunk !== 'string') throw new TypeError('Expected a string chunk');
      const [at, size] = putString(chunk);
      if (!at) throw fault('Allocation failed', false);
      const status = x.vorn_stream_push(s, at, size, slot);
      x.vorn_free(at);
      return streamResult(status);
    },
    streamEnd(handle) {
      if (arguments.length < 1) throw fault('Expected 1 argument', false);
      return streamResult(x.vorn_stream_end(streamOf(handle), slot));
    },
    streamPosition(handle) {
      if (arguments.length < 1) return undefined;
      const s = streamOf(handle);
      x.vorn_stream_position(s, slot);
      return { final: word(0), shown: word(1) };
    },
  };
  return raw;
}

module.exports = { instantiate };
