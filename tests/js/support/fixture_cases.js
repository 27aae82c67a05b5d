// Reads the fixture format of tests/fixtures: a header line naming the case,
// the input, a line holding ".", the expected output, a line holding ".".
'use strict';
const fs = require('node:fs');

// The cases of `file` as they stand: { line, header, input, expected }, with
// `line` the header's 1-based line number and each body "" or ending in "\n".
// Headers, flags and stand-in characters ("→" for a tab) are the caller's.
function readCases(file) {
  const lines = fs.readFileSync(file, 'utf8').split('\n');
  const cases = [];
  let i = 0;
  while (i < lines.length) {
    if (lines[i].trim() === '') {
      i++;
      continue;
    }
    const line = i + 1;
    const header = lines[i++];
    const take = () => {
      const body = [];
      while (i < lines.length && lines[i] !== '.') body.push(lines[i++]);
      if (i >= lines.length) throw new Error(`${file}:${line}: unterminated case`);
      i++;
      return body.length ? body.join('\n') + '\n' : '';
    };
    const input = take();
    const expected = take();
    cases.push({ line, header, input, expected });
  }
  return cases;
}

module.exports = { readCases };
