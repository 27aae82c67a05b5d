'use strict';
// vorn/wasm for Node (CommonJS): the WebAssembly build, loaded at require
// time from vorn.wasm beside this file; the same API as the package entry.
const fs = require('node:fs');
const path = require('node:path');
const { buildApi } = require('../api.js');
const { instantiate } = require('./backend.js');

const module_ = new WebAssembly.Module(fs.readFileSync(path.join(__dirname, 'vorn.wasm')));
const api = buildApi(instantiate(module_, { stderr: (bytes) => fs.writeSync(2, bytes) }), 'wasm');

// The loading calls of the browser entry; here the module is loaded already.
api.init = function init() {
  return Promise.resolve(api);
};
api.initSync = function initSync() {
  return api;
};

module.exports = api;
