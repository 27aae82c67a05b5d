// Types of the ESM entry (index.mjs): the declarations of index.d.ts, as an
// ES module, with the default export index.mjs adds.
import * as vorn from './index.js';

export * from './index.js';
export default vorn;
