'use strict';
// createStream: renders a growing Markdown text by its tail. Each push
// returns the output of blocks that became final (append), the output of the
// still-open part (tail), and whether earlier output must be replaced (reset).
const { StringDecoder } = require('node:string_decoder');
const { formats, callFlags } = require('./options');
// The stream functions sit under a symbol of the module, apart from its
// named functions.
const addon = require('./build/vorn.node');
const native = addon[Object.getOwnPropertySymbols(addon).find((k) => k.description === 'vorn.stream')];

function createStream(format, options) {
  if (typeof format !== 'string') {
    const err = new TypeError('vorn: createStream: format must be a string');
    err.code = 'VORN_INVALID_FORMAT';
    throw err;
  }
  // Options as the renderers take them; a name that is no renderer's is
  // refused by the native side as no stream format.
  const [render, parse, hooks] = Object.prototype.hasOwnProperty.call(formats, format)
    ? callFlags('createStream', format, false, options) : [0, undefined, null];
  // Hooks and their string options are not carried by a stream yet:
  // refused rather than dropped.
  if (hooks) {
    const err = new Error(`vorn: createStream: options ${Object.keys(hooks).join(', ')} are not supported by a stream`);
    err.code = 'VORN_STREAM_FLAGS';
    throw err;
  }
  const handle = native.streamOpen(format, render, parse);
  // Bytes split inside a UTF-8 sequence, or a string split inside a
  // surrogate pair, wait for the rest instead of becoming U+FFFD.
  const decoder = new StringDecoder('utf8');
  let high = '';
  return {
    push(chunk) {
      let text = typeof chunk === 'string' ? chunk : decoder.write(Buffer.isBuffer(chunk) || chunk instanceof Uint8Array ? chunk : Buffer.from(String(chunk)));
      text = high + text;
      high = '';
      const last = text.charCodeAt(text.length - 1);
      if (last >= 0xd800 && last <= 0xdbff) {
        high = text.slice(-1);
        text = text.slice(0, -1);
      }
      return native.streamPush(handle, text);
    },
    // Where the stream stands, in UTF-8 bytes of the text pushed so far:
    // `final` bytes are final (their output appended), the last tail showed
    // the text up to `shown`, and the bytes after it are held back.
    position() {
      return native.streamPosition(handle);
    },
    end() {
      const rest = high + decoder.end();
      high = '';
      if (rest) native.streamPush(handle, rest);
      return native.streamEnd(handle);
    },
  };
}

module.exports = { createStream };
