// Type-checked by tests/js/types.test.js (tsc --noEmit --strict): a CommonJS
// consumer using every export of the package, and misuses tsc must refuse.
import vorn = require('vorn');
import {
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
  renderFlags,
  parserFlags,
  dialects,
  backend,
  type CodeBlockRecord,
  type CommonOptions,
  type Dialect,
  type HtmlOptions,
  type HtmlMetaOptions,
  type VornError,
  type VornErrorCode,
  type Markdown,
  type AstNode,
  type AstOptions,
  type AnsiOptions,
  type AnsiMetaOptions,
  type MetaOptions,
  type TextOptions,
  type MarkdownOptions,
  type HealOptions,
  type RenderStream,
  type StreamUpdate,
  type HighlightHook,
  type RewriteUrlHook,
  type UrlKind,
  type ExternalLinks,
} from 'vorn';

const options: HtmlOptions = { dialect: 'gfm', heal: true, fullDocument: true, skipBom: true, debug: false };
const html: string = renderToHtml('# Title', options);
const byNumber: string = renderToHtml('# Title', flags.HTML_FULL_DOCUMENT | flags.RENDER_HEAL);
const bomSkipped: string = renderToHtml('\uFEFFx', renderFlags.html.HTML_SKIP_BOM) + renderToText('\uFEFFx', renderFlags.text.RENDER_SKIP_BOM);
void bomSkipped;
// @ts-expect-error: html has no RENDER_SKIP_BOM (its 0x2 is HTML_VERBATIM_ENTITIES)
void renderFlags.html.RENDER_SKIP_BOM;
const dialect: Dialect = parserFlags.PARSE_TABLES | parserFlags.PARSE_STRIKETHROUGH;
const common: CommonOptions = { dialect: dialects.commonmark };
const custom: string = renderToHtml('~~x~~', { ...common, dialect, verbatimEntities: true, meta: false });

const highlight: HighlightHook = (code: string, lang: string, info: string) => (lang ? `<b>${code}${info}</b>` : undefined);
const rewriteUrl: RewriteUrlHook = (url: string, kind: UrlKind) => (kind === 'image' ? `/img/${url}` : null);
const externalLinks: ExternalLinks = { target: '_blank', rel: 'noopener' };
const documents: string = renderToHtml('# Intro', {
  headingIds: true,
  headingAnchors: true,
  headingIdPrefix: 'user-content-',
  smartPunctuation: true,
  toc: true,
  tocLevels: 2,
  highlight,
  rewriteUrl,
  externalLinks,
});
const treeIds: string = renderToAST('# x', { headingIds: true, headingIdPrefix: 'h-', externalLinks: { rel: 'nofollow' } });
const metaIds: string = renderToMeta('# x', { headingIds: true, headingIdPrefix: 'h-' });
void [documents, treeIds, metaIds];
// @ts-expect-error a highlight hook returns a string, undefined or null
renderToHtml('x', { highlight: () => 1 });
// @ts-expect-error the hooks are HTML and AST options only
renderToText('x', { highlight: () => undefined });

const metaOptions: HtmlMetaOptions = { dialect: 'default', heal: true };
const buf: Buffer = renderToHtmlMeta('```js\nx\n```\n', metaOptions);
const nul = buf.indexOf(0);
const records: CodeBlockRecord[] = JSON.parse(buf.subarray(nul + 1).toString('utf8'));
for (const r of records) {
  const code: string = buf.subarray(r.s, r.e).toString();
  const lang: string | undefined = r.l;
  const file: string | undefined = r.f;
  const lines: number[] | undefined = r.h;
  const indent: string | undefined = r.i;
  void [code, lang, file, lines, indent];
}

const bytes: Markdown = Buffer.from('# From bytes');
const fromBytes: string = renderToHtml(bytes, { dialect: 'gfm' });
const astOptions: AstOptions = { heal: true, skipBom: true };
const tree: { nodes: AstNode[] } = JSON.parse(renderToAST('# x', astOptions));
const ansiOptions: AnsiOptions = { plain: true, showUrls: true, showFrontmatter: false, meta: false };
const terminal: string = renderToAnsi('# x', ansiOptions);
const ansiMetaOptions: AnsiMetaOptions = { showUrls: true, dialect: 'commonmark' };
const ansiMeta: Buffer = renderToAnsiMeta('```\nx\n```\n', ansiMetaOptions);
const metaOptions2: MetaOptions = { debug: false };
const meta: string = renderToMeta('---\ntitle: x\n---\n', metaOptions2);
const textOptions: TextOptions = { dialect: 0 };
const text: string = renderToText(new Uint8Array([0x61]), textOptions);
const markdownOptions: MarkdownOptions = { heal: true };
const markdown: string = renderToMarkdown('*a', markdownOptions);
void [fromBytes, tree, terminal, ansiMeta, meta, text, markdown, renderToAnsi('x', flags.ANSI_PLAIN)];

const stream: RenderStream = createStream('html', flags.RENDER_DEBUG);
const update: StreamUpdate = stream.push('# Part');
const last: StreamUpdate = stream.end();
void [update.append + update.tail, last.reset, stream.position().final];

const healed: string = heal('**bold');
const healOptions: HealOptions = { dialect: 'commonmark' };
const healedPlain: string = heal('a ~~b', healOptions);
try {
  renderToHtml(healed);
} catch (err) {
  const code: VornError['code'] = (err as VornError).code;
  const invalid: VornErrorCode = 'VORN_INVALID_OPTIONS';
  void [code, invalid];
}
const same: typeof renderToHtml = vorn.renderToHtml;
const where: 'native' | 'wasm' = backend;
void [html, byNumber, custom, same, where, healedPlain];

// @ts-expect-error: not an error code
const noCode: VornErrorCode = 'VORN_NOPE';
void noCode;
// @ts-expect-error: misspelt option
renderToHtml('x', { fulDocument: true });
// @ts-expect-error: options are booleans
renderToHtml('x', { heal: 1 });
// @ts-expect-error: unknown dialect name
renderToHtml('x', { dialect: 'github' });
// @ts-expect-error: heal reads the dialect only
heal('x', { heal: true });
// @ts-expect-error: the Meta function sets its trailer flag itself
renderToHtmlMeta('x', { meta: true });
// @ts-expect-error: the flag tables are read-only
flags.RENDER_HEAL = 2;
// @ts-expect-error: an ANSI option is not an HTML option
renderToHtml('x', { plain: true });
// @ts-expect-error: renderToAnsiMeta sets its trailer flag itself
renderToAnsiMeta('x', { meta: true });
// @ts-expect-error: there are two backends only
const other: typeof backend = 'js';
// @ts-expect-error: heal takes no options
heal('x', { heal: true });
