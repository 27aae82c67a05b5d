'use strict';
// The package entry: the native module built or shipped at install time
// when it loads, else the WebAssembly build (no compiler, install scripts
// off, another platform), with the same functions; `backend` says which.
const { buildApi } = require('./api.js');

let native = null;
try {
  native = require('./build/vorn.node');
} catch {
  // Not built, or built for another system: the WebAssembly build serves.
  native = null;
}

module.exports = native ? buildApi(native, 'native') : require('./wasm/index.js');
