// ESM entry: the same exports as index.js, by name and as the default export.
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
  flags,
  renderFlags,
  parserFlags,
  dialects,
} = vorn;
export const { createStream, backend } = vorn;
export default vorn;
