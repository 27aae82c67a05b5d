// `vorn --stream` off a terminal: standard input fed in pieces with pauses,
// the output is exactly the whole render of the chosen format.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawn } = require('node:child_process');
const vorn = require('../..');

const CLI = path.join(__dirname, '..', '..', 'build', process.platform === 'win32' ? 'vorn.exe' : 'vorn');

const TEXT = '# Title\n\nHere is **bold** and [a link][ref].\n\n- a\n- b\n\n| x | y |\n|---|--:|\n| 1 | 2 |\n\n' +
  '```js\nconst x = 1;\n```\n\n[ref]: /u "T"\n\nend *x*\n';

function runStreamed(args, text) {
  return new Promise((resolve, reject) => {
    const child = spawn(CLI, args);
    const out = [];
    child.stdout.on('data', (d) => out.push(d));
    child.on('error', reject);
    // A program that refuses its arguments exits without reading.
    child.stdin.on('error', () => {});
    child.on('close', (code) => resolve({ code, out: Buffer.concat(out).toString('utf8') }));
    const bytes = Buffer.from(text);
    let i = 0;
    const step = () => {
      if (i >= bytes.length) return child.stdin.end();
      child.stdin.write(bytes.subarray(i, i + 7));
      i += 7;
      setTimeout(step, 2);
    };
    step();
  });
}

test('vorn --stream writes the whole render of each format', async () => {
  for (const [args, render] of [
    // Off a terminal the default format is HTML, as without --stream.
    [['--stream'], vorn.renderToHtml],
    [['--stream', '--to', 'ansi'], vorn.renderToAnsi],
    [['--stream', '--to', 'html'], vorn.renderToHtml],
    [['--stream', '--to', 'text'], vorn.renderToText],
  ]) {
    const { code, out } = await runStreamed(args, TEXT);
    assert.equal(code, 0, args.join(' '));
    assert.equal(out, render(TEXT), args.join(' '));
  }
});

test('vorn --stream refuses what it cannot stream', async () => {
  const { code } = await runStreamed(['--stream', '--to', 'markdown'], 'x');
  assert.equal(code, 2);
});
