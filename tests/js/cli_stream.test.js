// `vorn --stream` off a terminal: standard input fed in pieces with pauses,
// the output is exactly the whole render of the chosen format.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawn } = require('node:child_process');
const vorn = require('../..');

const CLI = path.join(__dirname, '..', '..', 'build', process.platform === 'win32' ? 'vorn.exe' : 'vorn');

// Runs argv[1:] with standard output on a pseudo-terminal of 80 by 40 and
// copies what it writes there to standard output.
const PTY_RUNNER = `
import fcntl, os, pty, struct, subprocess, sys, termios
master, slave = pty.openpty()
fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack('HHHH', 40, 80, 0, 0))
attrs = termios.tcgetattr(slave)
attrs[1] &= ~termios.OPOST
termios.tcsetattr(slave, termios.TCSANOW, attrs)
p = subprocess.Popen(sys.argv[1:], stdout=slave)
os.close(slave)
while True:
    try:
        data = os.read(master, 65536)
    except OSError:
        break
    if not data:
        break
    sys.stdout.buffer.write(data)
sys.exit(p.wait())
`;

const TEXT = '# Title\n\nHere is **bold** and [a link][ref].\n\n- a\n- b\n\n| x | y |\n|---|--:|\n| 1 | 2 |\n\n' +
  '```js\nconst x = 1;\n```\n\n[ref]: /u "T"\n\nend *x*\n';

// Feeds `text` (a string or bytes) in 7-byte pieces with pauses; with
// `pty`, standard output is a terminal of 80 columns (through python3's
// pty module) and `out` holds the raw bytes written to it.
function runStreamed(args, text, pty) {
  return new Promise((resolve, reject) => {
    const child = pty ? spawn('python3', ['-c', PTY_RUNNER, CLI, ...args]) : spawn(CLI, args);
    const out = [];
    child.stdout.on('data', (d) => out.push(d));
    child.on('error', reject);
    // A program that refuses its arguments exits without reading.
    child.stdin.on('error', () => {});
    child.on('close', (code) => resolve({ code, out: Buffer.concat(out).toString(pty ? 'latin1' : 'utf8'), bytes: Buffer.concat(out) }));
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

test('vorn --stream repairs invalid UTF-8 as --to does', async () => {
  for (const bytes of [Buffer.from('a\xed\xa0\x80\n', 'latin1'), Buffer.from('a \x9b \xc0\x9b\n', 'latin1'),
    Buffer.from('x\xe6\xbc\n\n\xf0\x9f\x98\x80 \xf4\x90\x80\x80\n', 'latin1')]) {
    for (const format of ['ansi', 'html', 'text']) {
      const { code, bytes: out } = await runStreamed(['--stream', '--to', format], bytes);
      assert.equal(code, 0);
      const whole = { ansi: vorn.renderToAnsi, html: vorn.renderToHtml, text: vorn.renderToText }[format](bytes);
      assert.equal(out.toString('latin1'), Buffer.from(whole).toString('latin1'), `${format} ${bytes.toString('hex')}`);
      // No lone 8-bit control and no encoded surrogate reaches the output.
      assert.ok(!/\x9b|\xed[\xa0-\xbf]/.test(out.toString('latin1')), out.toString('hex'));
    }
  }
});

// A terminal of `width` columns, enough of one for the redraw: text with
// display width (CJK ideographs 2 columns, combining marks 0), wrapping,
// "\n" as a line feed to column 0, "\r", cursor up (CSI n A), erase to
// the end of the screen (CSI J), home and clear (CSI H, CSI 2J); other
// escape sequences (styles, hyperlinks) are dropped. Returns the rows.
function screen(bytes, width, before) {
  const rows = before.map((r) => [...r]);
  let row = rows.length;
  let col = 0;
  let pending = false;  // the last column was written: the next character wraps
  const text = bytes.toString('utf8');
  const at = (r) => rows[r] || (rows[r] = []);
  const cols = (ch) => {
    const c = ch.codePointAt(0);
    if (c >= 0x300 && c < 0x370) return 0;
    return c >= 0x4e00 && c < 0xa000 ? 2 : 1;
  };
  for (let i = 0; i < text.length; i++) {
    const ch = text[i];
    if (ch === '\x1b') {
      const csi = /^\x1b\[([0-9;]*)([@-~])/.exec(text.slice(i, i + 32));
      if (csi) {
        const n = Number(csi[1] || 0);
        if (csi[2] === 'A') row = Math.max(0, row - Math.max(1, n));
        if (csi[2] === 'J') {
          rows.length = Math.min(rows.length, row + 1);
          at(row).length = Math.min(at(row).length, col);
        }
        if (csi[2] === 'H') row = col = 0;
        if (csi[2] === 'J' && n === 2) rows.length = 0;
        pending = false;
        i += csi[0].length - 1;
        continue;
      }
      const osc = /^\x1b\][^\x07\x1b]*(\x07|\x1b\\)/.exec(text.slice(i, i + 4096));
      if (osc) i += osc[0].length - 1;
      continue;
    }
    if (ch === '\n') {
      row++;
      col = 0;
      pending = false;
      continue;
    }
    if (ch === '\r') {
      col = 0;
      pending = false;
      continue;
    }
    const cp = text.codePointAt(i);
    const glyph = String.fromCodePoint(cp);
    if (cp > 0xffff) i++;
    const w = cols(glyph);
    if (w === 0) {
      const line = at(row);
      if (line.length) line[line.length - 1] += glyph;
      continue;
    }
    if (pending || col + w > width) {
      row++;
      col = 0;
      pending = false;
    }
    const line = at(row);
    while (line.length < col) line.push(' ');
    line[col] = glyph;
    if (w === 2) line[col + 1] = '';
    col += w;
    if (col >= width) {
      col = width;
      pending = true;
    }
  }
  const out = Array.from(rows, (r) => (r || []).join('').replace(/ +$/, ''));
  while (out.length && out[out.length - 1] === '') out.pop();
  return out;
}

test('vorn --stream on a terminal: wide and combining text redrawn in place, nothing above it touched', async (t) => {
  const probe = require('node:child_process').spawnSync('python3', ['-c', 'import pty']);
  if (probe.status !== 0) return t.skip('python3 with pty is not available');
  const before = ['printed before vorn', 'second line'];
  for (const text of ['\u6f22'.repeat(41) + 'x\n', 'e\u0301'.repeat(41) + 'x\n',
    '# T\n\n' + '\u6f22'.repeat(45) + ' more\n' + 'e\u0301'.repeat(90) + '\n\n- a\n- ' + '\u6f22'.repeat(50) + '\n\nend\n']) {
    const { code, bytes } = await runStreamed(['--stream', '--to', 'ansi'], text, true);
    assert.equal(code, 0);
    // The one-shot render on the same terminal (which may wrap to its width).
    const once = await runStreamed(['--to', 'ansi'], text, true);
    assert.equal(once.code, 0);
    const shown = screen(bytes, 80, before);
    const whole = screen(once.bytes, 80, before);
    assert.ok(whole.length > before.length, 'the one-shot render is on the screen');
    assert.deepEqual(shown, whole, JSON.stringify(text));
  }
});
