// The command-line program on a terminal (a pseudo-terminal made by
// script(1)): the width defaults to the terminal's, output taller than the
// screen goes through $PAGER, --no-pager and short output write straight.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const vorn = require('../..');

const CLI = path.join(__dirname, '..', '..', 'build', 'vorn');
const script = spawnSync('script', ['--version'], { encoding: 'utf8' });
const skip = script.error ? 'script(1) is not installed: no pseudo-terminal to run on' : false;

// Runs vorn with `args` on a terminal of 40 columns and 10 rows; returns what
// the terminal received, with its line ends made "\n" again.
function onTerminal(args, env) {
  const quoted = args.map((a) => `'${a.replace(/'/g, "'\\''")}'`).join(' ');
  const r = spawnSync('script', ['-qec', `stty cols 40 rows 10; ${CLI} ${quoted}`, '/dev/null'], {
    encoding: 'utf8', env: { ...process.env, ...env }, input: '',
  });
  return { status: r.status, out: r.stdout.replace(/\r\n/g, '\n') };
}

test('on a terminal: width from the terminal, pager for tall output', { skip }, () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vorn-term-'));
  try {
    const tall = path.join(dir, 'tall.md');
    const short = path.join(dir, 'short.md');
    const tallText = Array.from({ length: 12 }, (_, i) => `Paragraph ${i} with some words to wrap at forty columns.`).join('\n\n');
    const shortText = '# Title\n\nA short paragraph that wraps at forty columns, once.\n';
    fs.writeFileSync(tall, tallText);
    fs.writeFileSync(short, shortText);
    const pager = { PAGER: 'sed s/^/PAGED:/' };
    const paged = (s) => s.replace(/^/gm, 'PAGED:').replace(/PAGED:$/, '');
    const cases = [
      ['tall output is paged', [tall], pager, paged(vorn.renderToAnsi(tallText, { width: 40 }))],
      ['short output is not', [short], pager, vorn.renderToAnsi(shortText, { width: 40 })],
      ['--no-pager writes straight', ['--no-pager', tall], pager, vorn.renderToAnsi(tallText, { width: 40 })],
      ['an empty PAGER means none', [tall], { PAGER: '' }, vorn.renderToAnsi(tallText, { width: 40 })],
      ['--width overrides the terminal', ['--no-pager', '--width', '20', short], pager, vorn.renderToAnsi(shortText, { width: 20 })],
      ['--width 0 does not wrap', ['--width=0', short], pager, vorn.renderToAnsi(shortText)],
      ['text takes the width too', ['--to', 'text', short], pager, vorn.renderToText(shortText, { width: 40 })],
      ['html is paged but not wrapped', ['--to', 'html', tall], pager, paged(vorn.renderToHtml(tallText))],
    ];
    for (const [name, args, env, want] of cases) {
      const r = onTerminal(args, env);
      assert.equal(r.status, 0, name);
      assert.equal(r.out, want, name);
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
