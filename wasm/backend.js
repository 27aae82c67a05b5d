'use strict';
// The WebAssembly build's raw functions: the native module's nine functions
// and its stream functions over an instance of vorn.wasm, with the native
// module's argument rules, results and errors. api.js builds the public API
// on them as it does on the native module. Runs in any JavaScript runtime.

// The functions in the order of the module's call table (wasm/exports.cpp).
const FUNCTIONS = ['renderToHtml', 'renderToHtmlMeta', 'renderToAST', 'renderToAnsi', 'renderToAnsiMeta', 'renderToMeta',
  'renderToText', 'renderToMarkdown', 'heal'];
const BUFFER_RESULT = new Set(['renderToHtmlMeta', 'renderToAnsiMeta']);

// Kinds of argument the module's calls are told of (ArgKind there).
const ARG_UNDEFINED = 0;
const ARG_NULL = 1;
const ARG_NUMBER = 2;
const ARG_STRING = 3;
const ARG_BYTES = 4;
const ARG_OTHER = 5;
const CALL_OK = -1;
// What the hooks hand back to the module (HookResult and HostResult there).
const HOOK_FAILED = -1;
const HOOK_KEEP = 0;
const HOOK_REPLACE = 1;
const HOST_BAD_RESULT = 2;
const HOST_NO_MEMORY = 3;
const URL_KINDS = ['link', 'image', 'autolink', 'wikilink', 'definition'];

const encoder = new TextEncoder();
const decoder = new TextDecoder('utf-8', { ignoreBOM: true });
const isBytes = (v) => v instanceof Uint8Array || (ArrayBuffer.isView(v) && Object.prototype.toString.call(v) === '[object Uint8Array]');
function kindOf(v) {
  if (v === undefined) return ARG_UNDEFINED;
  if (v === null) return ARG_NULL;
  if (typeof v === 'number') return ARG_NUMBER;
  if (typeof v === 'string') return ARG_STRING;
  return isBytes(v) ? ARG_BYTES : ARG_OTHER;
}
const numberOf = (v) => (typeof v === 'number' ? v : 0);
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
  // The hooks of the calls in progress (a hook may render too), innermost
  // last: { highlight, rewriteUrl, error, result }.
  const active = [];
  const text = (at, n) => (n ? decoder.decode(new Uint8Array(memory.buffer, at, n)) : '');
  // Calls one hook for the module: its string goes into the module's memory
  // (the block kept until the next hook call or the end of the call); a
  // throw is kept for the caller and stops the render.
  function callHook(fn, args, out) {
    const call = active[active.length - 1];
    let value;
    try {
      value = fn(...args);
    } catch (err) {
      call.error = { err };
      return HOOK_FAILED;
    }
    if (value === undefined || value === null) return HOOK_KEEP;
    if (typeof value !== 'string') return HOST_BAD_RESULT;
    if (call.result) x.vorn_free(call.result);
    const [at, size] = putString(value);
    call.result = at;
    if (!at) return HOST_NO_MEMORY;
    const view = new Uint32Array(memory.buffer, out, 2);
    view[0] = at;
    view[1] = size;
    return HOOK_REPLACE;
  }
  const host = {
    highlight: (code, codeSize, lang, langSize, info, infoSize, out) =>
      callHook(active[active.length - 1].highlight, [text(code, codeSize), text(lang, langSize), text(info, infoSize)], out),
    rewrite_url: (kind, url, size, out) => callHook(active[active.length - 1].rewriteUrl, [text(url, size), URL_KINDS[kind] || 'link'], out),
  };
  const instance = new WebAssembly.Instance(module, { wasi_snapshot_preview1: wasi, vorn: host });
  const x = instance.exports;
  memory = x.memory;
  if (x._initialize) x._initialize();
  // One record for every call's result (CallResult: seven 32-bit words).
  const slot = x.vorn_alloc(28);
  if (!slot) throw new Error('vorn: the WebAssembly module has no memory to start');
  const word = (i) => new Uint32Array(memory.buffer, slot, 7)[i];
  const cString = (at) => {
    const bytes = new Uint8Array(memory.buffer, at);
    return decoder.decode(bytes.subarray(0, bytes.indexOf(0)));
  };

  // The module's errors, from the binding's table: as the native module
  // throws them, a TypeError for a wrong argument, with their code.
  const rows = [];
  function fault(id) {
    if (!rows[id]) {
      if (x.vorn_error_row(id, slot) !== 0) throw new Error(`vorn: no error ${id} in the WebAssembly module`);
      rows[id] = { code: cString(word(0)), message: cString(word(1)), Kind: word(2) ? TypeError : Error };
    }
    const err = new rows[id].Kind(rows[id].message);
    err.code = rows[id].code;
    return err;
  }

  // Copies a string's UTF-8 into a block of the module: [pointer, size],
  // pointer 0 when there is no room. Three bytes per UTF-16 unit suffice.
  function putString(text) {
    const room = text.length * 3;
    const at = x.vorn_alloc(room);
    if (!at) return putBytes(encoder.encode(text));
    const { written } = encoder.encodeInto(text, new Uint8Array(memory.buffer, at, room));
    return [at, written];
  }

  function putBytes(bytes) {
    const at = x.vorn_alloc(bytes.length);
    if (!at) return [0, bytes.length];
    new Uint8Array(memory.buffer, at, bytes.length).set(bytes);
    return [at, bytes.length];
  }

  function put(value, kind) {
    if (kind === ARG_STRING) return putString(value);
    return kind === ARG_BYTES ? putBytes(value) : [0, 0];
  }

  // The block at (pointer, size) as a string or bytes, freed; a text too
  // long for a string fails the call as natively (the result's `failure`).
  function take(at, size, asBytes) {
    if (!at) return asBytes ? (NodeBuffer ? NodeBuffer.alloc(0) : new Uint8Array(0)) : '';
    const failure = word(5);
    const view = new Uint8Array(memory.buffer, at, size);
    try {
      return asBytes ? (NodeBuffer ? NodeBuffer.from(view) : view.slice()) : decoder.decode(view);
    } catch {
      throw fault(failure);
    } finally {
      x.vorn_free(at);
    }
  }

  // The hooks object of a call, as the native binding reads it: functions
  // and strings, each optional; null when it is no such object. Its strings
  // go into one block of the module: HookArgs (eight words), then the texts.
  const HOOK_STRINGS = ['linkTarget', 'linkRel', 'headingIdPrefix'];
  function readHooks(hooks) {
    if (typeof hooks !== 'object' || hooks === null) return null;
    const got = {};
    for (const [key, type] of [['highlight', 'function'], ['rewriteUrl', 'function'], ...HOOK_STRINGS.map((k) => [k, 'string'])]) {
      const v = hooks[key];
      if (v === undefined || v === null) continue;
      if (typeof v !== type) return null;
      got[key] = v;
    }
    // tocLevels: a whole number from 1 to 6 (the options layer checked it).
    if (typeof hooks.tocLevels === 'number') {
      const n = hooks.tocLevels >>> 0;
      if (n < 1 || n > 6) return null;
      got.tocLevels = n;
    }
    return got;
  }
  function putHooks(got) {
    const bytes = HOOK_STRINGS.map((k) => encoder.encode(got[k] || ''));
    const at = x.vorn_alloc(32 + bytes.reduce((n, b) => n + b.length, 0));
    if (!at) return 0;
    const words = new Uint32Array(memory.buffer, at, 8);
    words[0] = (got.highlight ? 1 : 0) | (got.rewriteUrl ? 2 : 0);
    words[7] = got.tocLevels || 0;
    let p = at + 32;
    bytes.forEach((b, i) => {
      new Uint8Array(memory.buffer, p, b.length).set(b);
      words[1 + 2 * i] = b.length ? p : 0;
      words[2 + 2 * i] = b.length;
      p += b.length;
    });
    return at;
  }

  const raw = {};
  FUNCTIONS.forEach((name, id) => {
    const asBytes = BUFFER_RESULT.has(name);
    raw[name] = {
      [name](markdown, flags, parse, hooks) {
        const argc = arguments.length;
        const got = argc >= 4 ? readHooks(hooks) : null;
        const kind = kindOf(markdown);
        const [at, size] = argc ? put(markdown, kind) : [0, 0];
        const args = got ? putHooks(got) : 0;
        const call = { highlight: got && got.highlight, rewriteUrl: got && got.rewriteUrl, error: null, result: 0 };
        active.push(call);
        let status;
        try {
          status = x.vorn_call(id, argc, kind, at, size, kindOf(flags), numberOf(flags), kindOf(parse), numberOf(parse), args, slot);
        } finally {
          active.pop();
          if (call.result) x.vorn_free(call.result);
          if (args) x.vorn_free(args);
          if (at) x.vorn_free(at);
        }
        // A hook's throw is the call's outcome, as natively.
        if (call.error) {
          if (status === CALL_OK) x.vorn_free(word(0));
          throw call.error.err;
        }
        if (status !== CALL_OK) throw fault(status);
        return take(word(0), word(1), asBytes);
      },
    }[name];
  });

  // Streams live in the module until their handle is collected.
  const streams = new FinalizationRegistry((at) => x.vorn_stream_free(at));
  const handles = new WeakMap();
  const streamOf = (handle) => (typeof handle === 'object' && handle !== null && handles.get(handle)) || 0;
  // The hooks a stream was opened with, by handle; its calls run with them
  // as a renderer's call does, and a hook's throw is the call's outcome.
  const streamHooks = new WeakMap();
  function withStreamHooks(handle, run) {
    const got = typeof handle === 'object' && handle !== null ? streamHooks.get(handle) : undefined;
    if (!got) return run();
    const call = { highlight: got.highlight, rewriteUrl: got.rewriteUrl, error: null, result: 0 };
    active.push(call);
    let status;
    try {
      status = run();
    } finally {
      active.pop();
      if (call.result) x.vorn_free(call.result);
    }
    if (call.error) {
      if (status === CALL_OK) {
        x.vorn_free(word(0));
        x.vorn_free(word(2));
      }
      throw call.error.err;
    }
    return status;
  }
  function streamResult(status) {
    if (status !== CALL_OK) throw fault(status);
    const reset = word(4) !== 0;
    const [append, appendSize, tail, tailSize] = [word(0), word(1), word(2), word(3)];
    let text;
    try {
      text = take(append, appendSize, false);
    } catch (err) {
      x.vorn_free(tail);
      throw err;
    }
    return { append: text, tail: take(tail, tailSize, false), reset, keep: word(6) };
  }
  raw[Symbol('vorn.stream')] = {
    streamOpen(format, flags, parse, hooks) {
      const kind = kindOf(format);
      const got = arguments.length >= 4 ? readHooks(hooks) : null;
      const [name, size] = kind === ARG_STRING ? putString(format) : [0, 0];
      // The stream keeps the hooks block (its texts) until it is freed.
      const args = got ? putHooks(got) : 0;
      const status = x.vorn_stream_open(arguments.length, kind, name, size, kindOf(flags), numberOf(flags), kindOf(parse),
        numberOf(parse), kindOf(hooks), args, slot);
      if (name) x.vorn_free(name);
      if (status !== CALL_OK) throw fault(status);
      const handle = {};
      handles.set(handle, word(0));
      if (got) streamHooks.set(handle, got);
      streams.register(handle, word(0));
      return handle;
    },
    streamPush(handle, chunk) {
      const kind = kindOf(chunk);
      const [at, size] = kind === ARG_STRING ? putString(chunk) : [0, 0];
      const status = withStreamHooks(handle, () => x.vorn_stream_push(arguments.length, streamOf(handle), kind, at, size, slot));
      if (at) x.vorn_free(at);
      return streamResult(status);
    },
    streamEnd(handle) {
      return streamResult(withStreamHooks(handle, () => x.vorn_stream_end(arguments.length, streamOf(handle), slot)));
    },
    streamPosition(handle) {
      // As natively: no argument, no value.
      if (arguments.length < 1) return undefined;
      const status = x.vorn_stream_position(streamOf(handle), slot);
      if (status !== CALL_OK) throw fault(status);
      return { final: word(0), shown: word(1) };
    },
  };
  return raw;
}

module.exports = { instantiate };
