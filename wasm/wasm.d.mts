// Types of the ES module entries of vorn/wasm: the declarations of
// wasm.d.ts, as an ES module, with the default export.
import * as vorn from './wasm.js';

export * from './wasm.js';
export default vorn;
