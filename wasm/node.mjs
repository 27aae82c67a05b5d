// vorn/wasm as an ES module in Node (and Deno and Bun): the CommonJS entry,
// loaded at import time, by name and as the default export.
import vorn from './index.js';

export const {
  renderToHtml,
  renderToHtmlMeta,
  renderToAST,
  renderToAnsi,
  renderToAnsiMeta,
  renderToMeta,
  renderToText,
  renderToMarkdown,
  heal,
  createStream,
  flags,
  parserFlags,
  dialects,
  backend,
  init,
  initSync,
} = vorn;
export default vorn;
