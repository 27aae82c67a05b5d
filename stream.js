'use strict';
// createStream: renders a growing Markdown text by its tail. Each push
// returns the output of blocks that became final (append), the output of the
// still-open part (tail), and whether earlier output must be replaced (reset).
// It runs wherever the WebAssembly build does, so it uses no Node modules.
const { dialects, resolve, isOptionsObject } = require('./options');

// Options as the renderers take them: a number of renderer flags, or
// options by name (with `dialect`) resolved against the format's table.
function flagsOf(format, options) {
  if (options === undefined || options === null) return [0, dialects.default];
  if (typeof options === 'number') return [options >>> 0, dialects.default];
  if (isOptionsObject(options)) return resolve('createStream', format, false, options);
  throw new TypeError('vorn: createStream: options must be a number of flags or an options object');
}

// `native`: the stream functions of the backend (native module or
// WebAssembly build) the stream runs on.
function openStream(native, format, options) {
  if (typeof format !== 'string') throw new TypeError('vorn: createStream: format must be a string');
  const [render, parse] = flagsOf(format, options);
  const handle = native.streamOpen(format, render, parse);
  // Bytes split inside a UTF-8 sequence, or a string split inside a
  // surrogate pair, wait for the rest instead of becoming U+FFFD.
  const decoder = new TextDecoder('utf-8', { ignoreBOM: true });
  let high = '';
  return {
    push(chunk) {
      let text = typeof chunk === 'string' ? chunk : decoder.decode(chunk instanceof Uint8Array ? chunk : new TextEncoder().encode(String(chunk)), { stream: true });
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
      const rest = high + decoder.decode();
      high = '';
      if (rest) native.streamPush(handle, rest);
      return native.streamEnd(handle);
    },
  };
}

module.exports = { openStream };
