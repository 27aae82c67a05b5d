'use strict';
// The package entry: loads the native module built at install time and
// exports its functions, taking flags as a number or options by name.
const { parserFlags, dialects, flags, callFlags } = require('./options');

let native;
try {
  native = require('./build/vorn.node');
} catch (err) {
  if (err.code !== 'MODULE_NOT_FOUND') throw err;
  throw new Error('vorn: the native module is not built (build/vorn.node missing): run `npm rebuild vorn` ' +
    '(needs CMake, a C++20 compiler and libyaml; see the README)');
}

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

// Wraps one native function: the options (an object, a number of flags or
// nothing) become (renderer flags, parser flags) arguments; a call without
// a second argument goes through unchanged, so the native function sees the
// argument count.
function wrap(name, format, isMeta) {
  const fn = native[name];
  const wrapped = {
    [name](markdown, options) {
      if (arguments.length < 2) return fn.apply(undefined, arguments);
      const [render, parse, hooks] = callFlags(name, format, isMeta, options);
      return hooks ? fn(markdown, render, parse, hooks) : fn(markdown, render, parse);
    },
  }[name];
  return wrapped;
}

const api = {};
for (const [name, format, isMeta] of RENDERERS) {
  if (typeof native[name] === 'function') api[name] = wrap(name, format, isMeta);
}
api.heal = native.heal;
api.createStream = require('./stream.js').createStream;
api.flags = flags;
api.parserFlags = parserFlags;
api.dialects = dialects;

module.exports = api;
