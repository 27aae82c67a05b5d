// Types of vorn/wasm: the package's functions, served by the WebAssembly
// build, and its loading calls (wasm/wasm.d.mts re-exports them for the ES
// module). Outside Node the Meta functions return a Uint8Array.
import * as vorn from '../index.js';

export * from '../index.js';

/** Always "wasm" here. */
export declare const backend: 'wasm';

/** Where the module comes from: a URL (default: vorn.wasm beside the entry), a fetch Response or a promise of one, its bytes, or a compiled module. */
export type WasmSource = string | URL | Response | PromiseLike<Response> | BufferSource | WebAssembly.Module;

export interface WasmLoadOptions {
  /** Receives what the module writes to standard error (the `debug` option's "VORN: ..." lines); by default console.error, in Node the process's standard error. */
  stderr?: (bytes: Uint8Array) => void;
}

/** Loads the module once (later calls resolve at once); the functions throw an Error with code "VORN_NOT_LOADED" before. In Node the module is loaded at import time. */
export declare function init(source?: WasmSource, options?: WasmLoadOptions): Promise<typeof vorn>;

/** Loads the module at once from bytes or a compiled module (Node, workers). */
export declare function initSync(source?: BufferSource | WebAssembly.Module, options?: WasmLoadOptions): typeof vorn;
