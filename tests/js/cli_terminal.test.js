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
  // What says whether the terminal shows hyperlinks is set by each case.
  const base = { ...process.env, TERM: 'xterm-256color' };
  for (const k of ['TMUX', 'TERM_PROGRAM', 'VTE_VERSION', 'KONSOLE_VERSION', 'WT_SESSION']) delete base[k];
  const r = spawnSync('script', ['-qec', `stty cols 40 rows 10; ${CLI} ${quoted}`, '/dev/null'], {
    encoding: 'utf8', env: { ...base, ...env }, input: '',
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
    const links = path.join(dir, 'links.md');
    const linkText = 'See [the docs](https://example.com/docs).\n';
    fs.writeFileSync(links, linkText);
    const cases = [
      ['links as references where hyperlinks may not show', [links], {}, vorn.renderToAnsi(linkText, { width: 40, urlRefs: true })],
      ['the same inside tmux', [links], { TERM_PROGRAM: 'WezTerm', TMUX: '/tmp/t,1,0' }, vorn.renderToAnsi(linkText, { width: 40, urlRefs: true })],
      ['hyperlinks where the terminal shows them', [links], { TERM_PROGRAM: 'WezTerm' }, vorn.renderToAnsi(linkText, { width: 40 })],
      ['hyperlinks on a VTE terminal', [links], { VTE_VERSION: '6003' }, vorn.renderToAnsi(linkText, { width: 40 })],
      ['--show-urls keeps the inline form', ['--show-urls', links], {}, vorn.renderToAnsi(linkText, { width: 40, showUrls: true })],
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
