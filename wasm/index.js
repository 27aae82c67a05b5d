'use strict';
// vorn/wasm for Node (CommonJS): the WebAssembly build, loaded at require
// time from vorn.wasm beside this file; the same API as the package entry.
const fs = require('node:fs');
const path = require('node:path');
const { buildApi } = require('../api.js');
const { instantiate } = require('./backend.js');

function wasmBytes() {
  try {
    return fs.readFileSync(path.join(__dirname, 'vorn.wasm'));
  } catch (err) {
    if (err.code !== 'ENOENT') throw err;
    // A checkout or a git install that never ran the WebAssembly build.
    throw new Error('vorn: the WebAssembly build (wasm/vorn.wasm) is missing: run `npm run build:wasm` in a checkout, ' +
      'or install vorn from a packed tarball, which carries it (and the native module: `npm rebuild vorn` builds that)');
  }
}

const module_ = new WebAssembly.Module(wasmBytes());
const api = buildApi(instantiate(module_, { stderr: (bytes) => fs.writeSync(2, bytes) }), 'wasm');

// The loading calls of the browser entry; here the module is loaded already.
api.init = function init() {
  return Promise.resolve(api);
};
api.initSync = function initSync() {
  return api;
};

module.exports = api;
