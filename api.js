'use strict';
// The public API over a backend (the native module or the WebAssembly
// build, which export the same raw functions): flags as a number or options
// by name, the stream, and the flag tables. index.js and the WebAssembly
// entries build theirs here, so both check and resolve options alike.
const { parserFlags, dialects, flags, renderFlags, callFlags, healParseFlags } = require('./options');
const { openStream } = require('./stream.js');

// The exported renderer functions: [name, output format, Meta variant].
// A Meta variant always sets its format's trailer flag and returns a Buffer.
const RENDERERS = [
  ['renderToHtml', 'html', false],
  ['renderToHtmlMeta', 'html', true],
  ['renderToAST', 'ast', false],
  ['renderToAnsi', 'ansi', false],
  ['renderToAnsiMeta', 'ansi', true],
  ['renderToMeta', 'meta', false],
  ['renderToText', 'text', false],
  ['renderToMarkdown', 'markdown', false],
];

// Wraps one raw function: the options (an object, a number of flags or
// nothing) become (renderer flags, parser flags[, hooks]) arguments; a call
// without a second argument goes through unchanged, so the raw function
// sees the argument count.
function wrap(fn, name, format, isMeta) {
  const wrapped = {
    [name](markdown, options) {
      if (arguments.length < 2) return fn.apply(undefined, arguments);
      const [render, parse, hooks] = callFlags(name, format, isMeta, options);
      return hooks ? fn(markdown, render, parse, hooks) : fn(markdown, render, parse);
    },
  }[name];
  return wrapped;
}

// `backend` names the one in use: "native" or "wasm".
function buildApi(raw, backend) {
  const api = {};
  for (const [name, format, isMeta] of RENDERERS) {
    if (typeof raw[name] === 'function') api[name] = wrap(raw[name], name, format, isMeta);
  }
  // heal(markdown, options): of the options only `dialect` is read; a call
  // without a second argument goes through unchanged.
  api.heal = function heal(markdown, options) {
    if (arguments.length < 2) return raw.heal.apply(undefined, arguments);
    return raw.heal(markdown, 0, healParseFlags(options));
  };
  // The stream functions sit under a symbol of the module, apart from its
  // named functions.
  const streams = raw[Object.getOwnPropertySymbols(raw).find((k) => k.description === 'vorn.stream')];
  api.createStream = function createStream(format, options) {
    return openStream(streams, format, options);
  };
  api.flags = flags;
  api.renderFlags = renderFlags;
  api.parserFlags = parserFlags;
  api.dialects = dialects;
  api.backend = backend;
  return api;
}

module.exports = { buildApi };
