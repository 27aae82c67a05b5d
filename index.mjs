// ESM entry: the same functions as index.js.
import vorn from './index.js';

export const {
  renderToHtml, renderToHtmlMeta, renderToAST, renderToAnsi, renderToAnsiMeta, renderToMeta, renderToText,
  renderToMarkdown, heal, flags,
} = vorn;
export const { createStream } = vorn;
export default vorn;
