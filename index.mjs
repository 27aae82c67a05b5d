// ESM entry: the same functions as index.js.
import vorn from './index.js';

export const {
  renderToHtml, renderToHtmlMeta, renderToAnsi, renderToAnsiMeta, renderToText, renderToMarkdown, heal, flags,
} = vorn;
export default vorn;
