// A module Web Worker for tests/js/wasm_browser.test.js: loads vorn/wasm
// with initSync from fetched bytes and renders what it is sent.
import { initSync, renderToHtml, renderToAST, heal } from '/wasm/index.mjs';

const ready = fetch('/wasm/vorn.wasm').then((r) => r.arrayBuffer()).then((bytes) => initSync(bytes));

onmessage = async (e) => {
  await ready;
  postMessage(e.data.map((m) => [renderToHtml(m), renderToAST(m), heal(m)]));
};
