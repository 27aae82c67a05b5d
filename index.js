'use strict';
// Loads the native module built by `npm install` and re-exports its functions.
let native;
try {
  native = require('./build/vorn.node');
} catch (err) {
  if (err.code !== 'MODULE_NOT_FOUND') throw err;
  throw new Error('vorn: the native module is not built (build/vorn.node): run `npm rebuild vorn`; ' +
    'npm 11 runs install scripts only after `npm install-scripts approve vorn`');
}

const flags = Object.freeze({
  RENDER_DEBUG: 0x1,
  RENDER_SKIP_BOM: 0x2,
  RENDER_HEAL: 0x100,
  HTML_VERBATIM_ENTITIES: 0x2,
  HTML_SKIP_BOM: 0x4,
  HTML_FULL_DOCUMENT: 0x8,
  HTML_META: 0x10,
  ANSI_PLAIN: 0x4,
  ANSI_META: 0x8,
  ANSI_SHOW_URLS: 0x10,
  ANSI_SHOW_FRONTMATTER: 0x20,
});

module.exports = {
  renderToHtml: native.renderToHtml,
  renderToHtmlMeta: native.renderToHtmlMeta,
  renderToAST: native.renderToAST,
  renderToAnsi: native.renderToAnsi,
  renderToAnsiMeta: native.renderToAnsiMeta,
  renderToMeta: native.renderToMeta,
  renderToText: native.renderToText,
  renderToMarkdown: native.renderToMarkdown,
  heal: native.heal,
  createStream: require('./stream.js').createStream,
  flags,
};
