'use strict';
// Loads the native module built by `npm install` and re-exports its functions.
const native = require('./build/vorn.node');

const flags = Object.freeze({
  RENDER_DEBUG: 0x1,
  RENDER_HEAL: 0x100,
  HTML_VERBATIM_ENTITIES: 0x2,
  HTML_SKIP_BOM: 0x4,
  HTML_FULL_DOCUMENT: 0x8,
  HTML_META: 0x10,
});

module.exports = {
  renderToHtml: native.renderToHtml,
  renderToHtmlMeta: native.renderToHtmlMeta,
  heal: native.heal,
  flags,
};
