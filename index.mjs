// ESM entry: the same functions as index.js.
import vorn from './index.js';

export const { renderToHtml, renderToHtmlMeta, renderToAST, renderToMeta, heal, flags } = vorn;
export default vorn;
