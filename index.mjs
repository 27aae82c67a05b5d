// ESM entry: the same functions as index.js.
import vorn from './index.js';

export const { renderToHtml, renderToHtmlMeta, heal, flags } = vorn;
export const { createStream } = vorn;
export default vorn;
