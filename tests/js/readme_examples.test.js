// The README's examples of the options for real documents: every line
// "expression; // expected" is run and its result compared.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const README = fs.readFileSync(path.join(__dirname, '..', '..', 'README.md'), 'utf8');
const SECTION = '### Headings, links, code and punctuation';

function examples() {
  const start = README.indexOf(SECTION);
  assert.ok(start >= 0, 'README section present');
  const block = /```js\n([\s\S]*?)\n```\n/.exec(README.slice(start));
  const lines = block[1].split('\n');
  const setup = lines.filter((l) => /^const /.test(l)).join('\n');
  const cases = lines.filter((l) => !/^(const |\/\/|$)/.test(l)).map((l) => {
    const cut = l.lastIndexOf('; // ');
    assert.ok(cut > 0, `an example line with its result: ${l}`);
    return { code: l.slice(0, cut), expected: l.slice(cut + 5) };
  });
  return { setup, cases };
}

// With the package entry and with the WebAssembly build.
for (const entry of ['../..', '../../wasm']) {
  test(`README examples give the results they show (${entry === '../..' ? 'vorn' : 'vorn/wasm'})`, () => {
    const { setup, cases } = examples();
    assert.ok(cases.length >= 8);
    const context = vm.createContext({ require: (name) => require(name === 'vorn' ? entry : name), JSON });
    vm.runInContext(setup, context);
    for (const c of cases) {
      const got = vm.runInContext(c.code, context);
      const expected = vm.runInContext(`(${c.expected})`, context);
      assert.deepEqual(JSON.parse(JSON.stringify(got)), JSON.parse(JSON.stringify(expected)), c.code);
    }
  });
}
