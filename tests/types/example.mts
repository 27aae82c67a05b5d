// Type-checked by tests/js/types.test.js: an ESM consumer of the package, by
// name and through the default export.
import vorn, { renderToHtml, renderToHtmlMeta, heal, flags, parserFlags, dialects } from 'vorn';
import type { CodeBlockRecord, HtmlOptions, HtmlMetaOptions, Dialect, VornError, CommonOptions } from 'vorn';

const options: HtmlOptions = { dialect: 'commonmark', fullDocument: true };
const html: string = renderToHtml('# x', options);
const meta: Buffer = vorn.renderToHtmlMeta('x', {} satisfies HtmlMetaOptions);
const records: CodeBlockRecord[] = JSON.parse(renderToHtmlMeta('x').toString('utf8').split('\0')[1]);
const d: Dialect = dialects.gfm | parserFlags.PARSE_MATH;
const c: CommonOptions = { dialect: d };
const e: VornError['code'] = 'VORN_PARSE_FAILED';
void [html, meta, records, c, e, heal('*a'), flags.HTML_META, vorn.flags === flags];
