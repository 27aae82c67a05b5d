'use strict';
// createStream: renders a growing Markdown text by its tail. Each push
// returns the output of blocks that became final (append), the output of the
// still-open part (tail), and whether earlier output must be replaced (reset).
// It runs wherever the WebAssembly build does, so it uses no Node modules.
const { formats, callFlags } = require('./options');

// `native`: the stream functions of the backend (native module or
// WebAssembly build) the stream runs on.
function openStream(native, format, options) {
  if (typeof format !== 'string') {
    const err = new TypeError('vorn: createStream: format must be a string');
    err.code = 'VORN_INVALID_FORMAT';
    throw err;
  }
  // Options as the renderers take them; a name that is no renderer's is
  // refused by the native side as no stream format.
  const [render, parse, hooks] = Object.prototype.hasOwnProperty.call(formats, format)
    ? callFlags('createStream', format, false, options) : [0, undefined, null];
  // The hooks travel with the stream: highlight runs when a code block
  // becomes final, the others on every render.
  const handle = native.streamOpen(format, render, parse, hooks);
  // Bytes split inside a UTF-8 sequence, or a string split inside a
  // surrogate pair, wait for the rest instead of becoming U+FFFD.
  const decoder = new TextDecoder('utf-8', { ignoreBOM: true });
  let high = '';
  // A long kept tail comes in two pieces: a head that grows from push to
  // push (only its new part is handed over, and joining strings copies
  // nothing) and the rest. The view sees the tail whole; a result without
  // `head` holds the tail whole and drops the head.
  let head = '';
  const view = (r) => {
    if (r.head === undefined) {
      head = '';
      return r;
    }
    if (r.restart) head = '';
    head += r.head;
    return { append: r.append, tail: head + r.tail, reset: r.reset, keep: r.keep };
  };
  return {
    push(chunk) {
      let text;
      if (typeof chunk === 'string') {
        // A string after bytes that stopped inside a UTF-8 sequence ends
        // that sequence first (U+FFFD), as the bytes in the order sent would.
        text = decoder.decode() + chunk;
      } else if (chunk instanceof Uint8Array) {
        text = decoder.decode(chunk, { stream: true });
      } else {
        // Refused as the renderers refuse such a document: turning it into
        // text ("undefined", "65,66") would render what nobody wrote.
        const err = new Error('Expected a string or Buffer as the first argument');
        err.code = 'VORN_INVALID_ARGUMENT';
        throw err;
      }
      text = high + text;
      high = '';
      const last = text.charCodeAt(text.length - 1);
      if (last >= 0xd800 && last <= 0xdbff) {
        high = text.slice(-1);
        text = text.slice(0, -1);
      }
      return view(native.streamPush(handle, text));
    },
    // Where the stream stands, in UTF-8 bytes of the text pushed so far:
    // `final` bytes are final (their output appended), the last tail showed
    // the text up to `shown`, and the bytes after it are held back.
    position() {
      return native.streamPosition(handle);
    },
    end() {
      const rest = high + decoder.decode();
      high = '';
      if (rest) native.streamPush(handle, rest);
      return view(native.streamEnd(handle));
    },
  };
}

module.exports = { openStream };
