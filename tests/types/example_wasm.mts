// Type-checked by tests/js/types.test.js: a consumer of vorn/wasm, loading it
// from a URL, bytes or a compiled module and using the same functions.
import vorn, { init, initSync, renderToHtml, createStream, backend, flags } from 'vorn/wasm';
import type { WasmSource, WasmLoadOptions, HtmlOptions } from 'vorn/wasm';

const source: WasmSource = new URL('https://example.invalid/vorn.wasm');
const options: WasmLoadOptions = { stderr: (bytes: Uint8Array) => void bytes.length };
const loaded: Promise<string> = init(source, options).then((api) => api.renderToHtml('x'));
const now = initSync(new Uint8Array(8));
const html: string = renderToHtml('# x', { safe: true } satisfies HtmlOptions);
const stream = createStream('html', { safe: true });
const where: 'wasm' = backend;
void [loaded, now.renderToText('x'), html, stream.push('a').tail, where, flags.HTML_SAFE, vorn.heal('*a')];

// @ts-expect-error: this entry is always the WebAssembly build
const other: 'native' = backend;
// @ts-expect-error: options are checked as the package's
renderToHtml('x', { safe: 1 });
