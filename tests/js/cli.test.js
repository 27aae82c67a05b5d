// The command-line program as a user runs it: help and version, errors that
// name the argument, named options and dialects, files in and out, several
// files on threads, invalid UTF-8, directories and closed pipes; and the
// npm launcher passing status and signals through.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync, spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const root = path.resolve(__dirname, '..', '..');
const CLI = path.join(root, 'build', 'vorn');
const LAUNCHER = path.join(root, 'cli', 'vorn.js');
const vorn = require('../..');
const { version } = require('../../package.json');

function run(args, input, cmd = CLI) {
  const argv = cmd === LAUNCHER ? [process.execPath, [LAUNCHER, ...args]] : [cmd, args];
  return spawnSync(argv[0], argv[1], { input: input === undefined ? '' : input, encoding: 'utf8' });
}

function tmpdir() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'vorn-cli-'));
}

test('--help goes to standard output with status 0 and lists every option', () => {
  const r = run(['--help']);
  assert.equal(r.status, 0);
  assert.equal(r.stderr, '');
  for (const opt of ['--to', '--dialect', '-o', '--out-dir', '-j', '--stream', '--version', '--full', '--heal', '--skip-bom',
    '--verbatim-entities', '--debug', '--meta', 'commonmark', 'gfm', 'default']) {
    assert.ok(r.stdout.includes(opt), `help mentions ${opt}`);
  }
  // Every renderer option of the generated table is listed.
  const table = fs.readFileSync(path.join(root, 'cli', 'flag_table.inc'), 'utf8');
  for (const m of table.matchAll(/^\{"\w+", "([a-z-]+)"/gm)) assert.ok(r.stdout.includes(`--${m[1]}`), m[1]);
  assert.equal(run(['-h']).stdout, r.stdout);
});

test('--version prints the package version', () => {
  const r = run(['--version']);
  assert.equal(r.status, 0);
  assert.equal(r.stdout, `vorn ${version}\n`);
});

test('usage errors name the offending argument, status 2', () => {
  const cases = [
    [['--bogus'], /^vorn: unknown option --bogus \(see vorn --help\)\n$/],
    [['--to'], /^vorn: --to needs a value/],
    [['--to', 'xml'], /^vorn: --to xml: unknown format \(formats: html/],
    [['--to=xml'], /^vorn: --to xml: unknown format/],
    [['--dialect', 'github'], /^vorn: --dialect github: unknown dialect \(dialects: commonmark, gfm, default\)/],
    [['-j', '0', '--out-dir', '.', 'a.md'], /^vorn: -j 0: expected a number of threads/],
    [['-jx'], /^vorn: -j x: expected a number/],
    [['--flags', '-1'], /^vorn: --flags -1: expected a number/],
    [['--heal=yes'], /^vorn: --heal takes no value/],
    [['a.md', 'b.md'], /^vorn: 2 input files need --out-dir DIR/],
    [['-o', 'x', '--out-dir', '.', 'a.md'], /^vorn: -o and --out-dir exclude each other/],
  ];
  for (const [args, message] of cases) {
    const r = run(args);
    assert.equal(r.status, 2, args.join(' '));
    assert.match(r.stderr, message, args.join(' '));
    assert.equal(r.stdout, '', args.join(' '));
  }
});

test('options come from one table: attached values, "--" ends them, names are not guessed', () => {
  const dir = tmpdir();
  try {
    // A file named like an option is read after "--", in every mode.
    fs.writeFileSync(path.join(dir, '--stream'), '~~a~~ *b*\n');
    const text = '~~a~~ *b*\n';
    const cases = [
      [['--to', 'html', '--', '--stream'], vorn.renderToHtml(text)],
      [['--', '--stream'], vorn.renderToHtml(text)],
      [['--stream', '--to', 'text', '--', '--stream'], vorn.renderToText(text)],
      [['-ttext', '--', '--stream'], vorn.renderToText(text)],
      [['--to=text', '--', '--stream'], vorn.renderToText(text)],
      [['--parse-flags', '0', '--', '--stream'], vorn.renderToHtml(text, { dialect: 'commonmark' })],
      [['--parse-flags=0x200', '--', '--stream'], vorn.renderToHtml(text, { dialect: 0x200 })],
      [['--flags', '0', '--', '--stream'], vorn.renderToHtml(text)],
      [['--flags', '0x8', '--', '--stream'], vorn.renderToHtml(text, { fullDocument: true })],
      [['-o-', '--', '--stream'], vorn.renderToHtml(text)],
    ];
    for (const [args, want] of cases) {
      const r = spawnSync(CLI, args, { cwd: dir, input: '', encoding: 'utf8' });
      assert.equal(r.stderr, '', args.join(' '));
      assert.equal(r.status, 0, args.join(' '));
      assert.equal(r.stdout, want, args.join(' '));
    }
    // Without "--" the same name is the option.
    const r = spawnSync(CLI, ['--stream', '--to', 'text'], { cwd: dir, input: 'x *y*\n', encoding: 'utf8' });
    assert.equal(r.stdout, vorn.renderToText('x *y*\n'));
    for (const args of [['--streams'], ['--stream=1'], ['-hV'], ['--help=x'], ['--parse'], ['--flag', '1']]) {
      const bad = spawnSync(CLI, args, { cwd: dir, input: '', encoding: 'utf8' });
      assert.equal(bad.status, 2, args.join(' '));
      assert.match(bad.stderr, /^vorn: (unknown option|--\w+ takes no value)/, args.join(' '));
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('--width wraps the terminal and text formats, and only those', () => {
  const md = '> A quote that is long enough to wrap at twenty columns.\n\n- and a list item as long\n';
  const cases = [
    [['--to', 'ansi', '--width', '20'], vorn.renderToAnsi(md, { width: 20 })],
    [['--to', 'text', '-w', '40'], vorn.renderToText(md, { width: 40 })],
    [['--to=text', '--width=0'], vorn.renderToText(md)],
    // Off a terminal nothing is wrapped unless asked.
    [['--to', 'ansi'], vorn.renderToAnsi(md)],
    [['--stream', '--to', 'text', '--width', '20'], vorn.renderToText(md, { width: 20 })],
  ];
  for (const [args, want] of cases) {
    const r = run(args, md);
    assert.equal(r.status, 0, r.stderr);
    assert.equal(r.stdout, want, args.join(' '));
  }
  for (const [args, message] of [
    [['--to', 'html', '--width', '20'], /^vorn: --width is an option of --to ansi and text, not of --to html/],
    [['--width', 'wide'], /^vorn: --width wide: expected a number of columns/],
    [['--width', '5000'], /^vorn: --width 5000: expected a number of columns/],
    [['--width'], /^vorn: --width needs a value/],
  ]) {
    const r = run(args, md);
    assert.equal(r.status, 2, args.join(' '));
    assert.match(r.stderr, message, args.join(' '));
  }
});

test('named options and dialects match the module', () => {
  const md = '---\ntitle: T\n---\n_a_ ~~b~~ *c <b onclick=x>y</b> [l](javascript:z) "q" -- ...\n\n# H\n\n# H\n\n| x |\n|---|\n| 1 |\n';
  const cases = [
    [[], {}],
    [['--smart'], { smartPunctuation: true }],
    [['--smart-punctuation', '--heading-ids'], { smartPunctuation: true, headingIds: true }],
    [['--heading-anchors'], { headingAnchors: true }],
    [['--full'], { fullDocument: true }],
    [['--safe', '--heal'], { safe: true, heal: true }],
    [['--full-document', '--heal'], { fullDocument: true, heal: true }],
    [['--dialect', 'commonmark'], { dialect: 'commonmark' }],
    [['--dialect=gfm', '--heal'], { dialect: 'gfm', heal: true }],
    [['--parse-flags', '0x200'], { dialect: 0x200 }],
    [['--flags', '8'], { fullDocument: true }],
    [['--to', 'html', '--verbatim-entities', '--skip-bom'], { verbatimEntities: true, skipBom: true }],
  ];
  for (const [args, options] of cases) {
    const r = run(args, md);
    assert.equal(r.status, 0, `${args.join(' ')}: ${r.stderr}`);
    assert.equal(r.stdout, vorn.renderToHtml(md, options), args.join(' '));
  }
});

test('output goes to -o FILE, which may be the input itself', () => {
  const dir = tmpdir();
  try {
    const file = path.join(dir, 'doc.md');
    fs.writeFileSync(file, '# Title\n');
    const out = path.join(dir, 'doc.html');
    let r = run(['-o', out, file]);
    assert.equal(r.status, 0, r.stderr);
    assert.equal(r.stdout, '');
    assert.equal(fs.readFileSync(out, 'utf8'), '<h1>Title</h1>\n');
    r = run([`-o${file}`, file]);
    assert.equal(r.status, 0, r.stderr);
    assert.equal(fs.readFileSync(file, 'utf8'), '<h1>Title</h1>\n');
    r = run(['-o', path.join(dir, 'missing', 'x.html'), out]);
    assert.equal(r.status, 1);
    assert.match(r.stderr, /missing\/x\.html: No such file or directory/);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('reading a directory or a missing file says so', () => {
  const dir = tmpdir();
  try {
    let r = run([dir]);
    assert.equal(r.status, 1);
    assert.equal(r.stderr, `vorn: ${dir}: is a directory (give the Markdown files in it)\n`);
    r = run([path.join(dir, 'none.md')]);
    assert.equal(r.status, 1);
    assert.equal(r.stderr, `vorn: ${path.join(dir, 'none.md')}: No such file or directory\n`);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('invalid UTF-8 in the input becomes U+FFFD, never copied through', () => {
  const cases = [
    [Buffer.from([0x61, 0xff, 0x62]), 'a\uFFFDb'],
    [Buffer.from([0xc3, 0x28]), '\uFFFD('],
    [Buffer.from([0xed, 0xa0, 0x80]), '\uFFFD\uFFFD\uFFFD'],
    [Buffer.from('`\xe2\x82`', 'latin1'), '<code>\uFFFD</code>'],
    [Buffer.from([0x5b, 0x61, 0x5d, 0x28, 0x80, 0x29]), 'href="%EF%BF%BD"'],
  ];
  for (const [input, expected] of cases) {
    const r = spawnSync(CLI, [], { input });
    assert.equal(r.status, 0);
    const out = r.stdout;
    assert.ok(out.toString('utf8').includes(expected), `${input.toString('hex')}: ${out.toString()}`);
    assert.ok(Buffer.from(out.toString('utf8'), 'utf8').equals(out), 'output is valid UTF-8');
  }
  // Valid input passes unchanged, a byte-order mark included.
  const r = spawnSync(CLI, ['--skip-bom'], { input: Buffer.from('\uFEFFé €', 'utf8') });
  assert.equal(r.stdout.toString(), '<p>é €</p>\n');
});

test('a file reads the same from its path, from standard input and part-way through', () => {
  // Regular files are mapped rather than read: a valid one is rendered in
  // place, an invalid one is repaired in a copy; standard input is taken
  // from its current offset and left at its end, as a read would.
  const dir = tmpdir();
  try {
    const texts = [Buffer.from('# T\n\na < b & "c"\n'), Buffer.from([0x23, 0x20, 0x61, 0xff, 0x62, 0x0a, 0x80])];
    for (const input of texts) {
      const file = path.join(dir, 'doc.md');
      fs.writeFileSync(file, input);
      const want = spawnSync(CLI, [], { input }).stdout;
      assert.ok(want.length > 0);
      assert.ok(spawnSync(CLI, [file]).stdout.equals(want), 'from the path');
      for (const skip of [0, 2]) {
        const fd = fs.openSync(file, 'r');
        if (skip) fs.readSync(fd, Buffer.alloc(skip), 0, skip, null);
        const rest = skip ? spawnSync(CLI, [], { input: input.subarray(skip) }).stdout : want;
        const r = spawnSync('sh', ['-c', `"${CLI}"; echo end; cat`], { stdio: [fd, 'pipe', 'pipe'] });
        fs.closeSync(fd);
        assert.ok(r.stdout.equals(Buffer.concat([rest, Buffer.from('end\n')])), `skip ${skip}: ${r.stdout}`);
      }
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('a closed pipe ends the program quietly and at once', () => {
  const big = '# heading *emphasis* and `code`\n\n'.repeat(400000); // about 13 MB of HTML
  const dir = tmpdir();
  try {
    const file = path.join(dir, 'big.md');
    fs.writeFileSync(file, big);
    for (const cmd of [CLI, `${process.execPath} ${LAUNCHER}`]) {
      const r = spawnSync('sh', ['-c', `${cmd} "$1" | head -c 20 >/dev/null; echo "$?"`, 'sh', file],
        { encoding: 'utf8' });
      assert.equal(r.stderr, '', cmd);
      const s = spawnSync('bash', ['-c', `${cmd} "$1" | head -c 20 >/dev/null; echo "\${PIPESTATUS[0]}"`, 'sh', file],
        { encoding: 'utf8' });
      assert.equal(s.stdout.trim(), '141', `${cmd} ends by SIGPIPE`);
      assert.equal(s.stderr, '');
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('several files render into --out-dir, each on its own, on N threads', () => {
  const dir = tmpdir();
  try {
    const inputs = [];
    for (let i = 0; i < 12; i++) {
      const f = path.join(dir, i % 3 ? `doc${i}.md` : `doc${i}.markdown`);
      fs.writeFileSync(f, `# Document ${i}\n\n${'text *x* '.repeat(i * 100)}\n`);
      inputs.push(f);
    }
    const out = path.join(dir, 'out');
    fs.mkdirSync(out);
    for (const jobs of ['1', '4', '32']) {
      const r = run(['--out-dir', out, '-j', jobs, '--heal', ...inputs]);
      assert.equal(r.status, 0, r.stderr);
      assert.equal(r.stdout, '');
      for (let i = 0; i < 12; i++) {
        const html = fs.readFileSync(path.join(out, `doc${i}.html`), 'utf8');
        assert.equal(html, vorn.renderToHtml(fs.readFileSync(inputs[i], 'utf8'), { heal: true }), `doc${i} -j ${jobs}`);
      }
    }
    // An earlier output is replaced, not written through: a hard link to it keeps its contents.
    fs.writeFileSync(path.join(dir, 'keep.html'), 'keep');
    fs.rmSync(path.join(out, 'doc1.html'));
    fs.linkSync(path.join(dir, 'keep.html'), path.join(out, 'doc1.html'));
    assert.equal(run(['--out-dir', out, inputs[1]]).status, 0);
    assert.equal(fs.readFileSync(path.join(dir, 'keep.html'), 'utf8'), 'keep');
    assert.equal(fs.readFileSync(path.join(out, 'doc1.html'), 'utf8'), vorn.renderToHtml(fs.readFileSync(inputs[1], 'utf8')));
    // One failure does not stop the others; it is named and the status is 1.
    const r = run(['--out-dir', out, '-j', '2', inputs[1], path.join(dir, 'gone.md'), dir, inputs[2]]);
    assert.equal(r.status, 1);
    assert.match(r.stderr, /gone\.md: No such file or directory/);
    assert.match(r.stderr, /is a directory/);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('--out-dir refuses clashing or self-overwriting outputs before writing anything', () => {
  const dir = tmpdir();
  try {
    fs.mkdirSync(path.join(dir, 'a'));
    fs.mkdirSync(path.join(dir, 'b'));
    fs.writeFileSync(path.join(dir, 'a', 'x.md'), 'a');
    fs.writeFileSync(path.join(dir, 'b', 'x.md'), 'b');
    fs.writeFileSync(path.join(dir, 'page.html'), 'keep');
    let r = run(['--out-dir', dir, path.join(dir, 'a', 'x.md'), path.join(dir, 'b', 'x.md')]);
    assert.equal(r.status, 2);
    assert.match(r.stderr, /a\/x\.md and .*b\/x\.md would both write .*x\.html/);
    assert.ok(!fs.existsSync(path.join(dir, 'x.html')));
    // "page.md" would write page.html, which is another input.
    fs.writeFileSync(path.join(dir, 'page.md'), '# new');
    r = run(['--out-dir', dir, '-j', '2', path.join(dir, 'page.html'), path.join(dir, 'page.md')]);
    assert.equal(r.status, 2);
    assert.match(r.stderr, /page\.md: its output .*page\.html would overwrite an input file/);
    assert.equal(fs.readFileSync(path.join(dir, 'page.html'), 'utf8'), 'keep');
    // A missing directory is a write failure like any other: status 1.
    r = run(['--out-dir', path.join(dir, 'nowhere'), path.join(dir, 'a', 'x.md')]);
    assert.equal(r.status, 1);
    assert.match(r.stderr, /--out-dir .*nowhere: No such file or directory/);
    r = run(['--out-dir', dir, '-']);
    assert.equal(r.status, 2);
    assert.match(r.stderr, /standard input \(-\) cannot be rendered into --out-dir/);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('the npm launcher passes arguments, output, status and signals through', async () => {
  let r = run(['--version'], '', LAUNCHER);
  assert.equal(r.status, 0);
  assert.equal(r.stdout, `vorn ${version}\n`);
  r = run(['--nope'], '', LAUNCHER);
  assert.equal(r.status, 2);
  assert.match(r.stderr, /unknown option --nope/);
  r = run(['--dialect', 'commonmark'], '_a_', LAUNCHER);
  assert.equal(r.stdout, '<p><em>a</em></p>\n');
  // SIGTERM to the launcher reaches the program (which waits on stdin).
  const child = spawn(process.execPath, [LAUNCHER], { stdio: ['pipe', 'pipe', 'pipe'] });
  await new Promise((resolve) => setTimeout(resolve, 300));
  child.kill('SIGTERM');
  const [code, signal] = await new Promise((resolve) => child.on('exit', (c, s) => resolve([c, s])));
  assert.equal(code, null);
  assert.equal(signal, 'SIGTERM');
});
