// The command-line program under faults: a full disk or a write limit, a
// failed render, an input file cut short while read, two runs writing one
// directory at once, and an input too large to take. Outputs are whole or
// absent, never partial; an earlier output survives a failed run.
// The full-disk cases need a small tmpfs (root, or a mount namespace) and
// the shrinking cases a C compiler for an LD_PRELOAD shim; each skips with a
// message where its tool is missing.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync, spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const root = path.resolve(__dirname, '..', '..');
const CLI = path.join(root, 'build', 'vorn');
const vorn = require('../..');

function tmpdir(tag) {
  return fs.mkdtempSync(path.join(os.tmpdir(), `vorn-faults-${tag}-`));
}

// A document whose HTML is about `kb` kilobytes.
function bigDocument(kb) {
  return Array.from({ length: kb * 22 }, (_, i) => `Paragraph ${i} with *some* text & more.\n`).join('\n');
}

// A document the AST renderer refuses (more than 256 open elements).
const TOO_DEEP = '>'.repeat(300) + ' x\n';

function run(args, options = {}) {
  return spawnSync(CLI, args, { encoding: 'utf8', ...options });
}

// Files other than the expected ones: a temporary file left behind.
function strays(dir, expected) {
  return fs.readdirSync(dir).filter((f) => !expected.includes(f));
}

// A tmpfs of `kb` kilobytes, or null (with the reason) where none can be mounted.
function smallTmpfs(kb) {
  const dir = tmpdir('tmpfs');
  const r = spawnSync('mount', ['-t', 'tmpfs', '-o', `size=${kb}k`, 'tmpfs', dir], { encoding: 'utf8' });
  if (r.status !== 0) {
    fs.rmSync(dir, { recursive: true, force: true });
    return { dir: null, why: (r.stderr || r.error?.message || 'mount failed').trim() };
  }
  return {
    dir,
    done() {
      spawnSync('umount', [dir]);
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

test('a full disk leaves the earlier output whole and no temporary file', (t) => {
  const disk = smallTmpfs(256);
  if (!disk.dir) {
    t.skip(`no tmpfs could be mounted (${disk.why}): the full-disk cases are not run`);
    return;
  }
  const src = tmpdir('src');
  try {
    fs.writeFileSync(path.join(src, 'f.md'), '# old\n');
    fs.writeFileSync(path.join(src, 'big.md'), bigDocument(600));
    const cases = [
      ['-o', (input) => ['-o', path.join(disk.dir, 'f.html'), input]],
      ['--out-dir', (input) => ['--out-dir', disk.dir, input]],
    ];
    for (const [name, args] of cases) {
      const old = run(args(path.join(src, 'f.md')));
      assert.equal(old.status, 0, `${name}: ${old.stderr}`);
      const before = fs.readFileSync(path.join(disk.dir, 'f.html'), 'utf8');
      assert.equal(before, '<h1>old</h1>\n');
      // The same output name from a document too large for the disk.
      fs.copyFileSync(path.join(src, 'big.md'), path.join(src, 'f.md'));
      const r = run(args(path.join(src, 'f.md')));
      assert.equal(r.status, 1, `${name}: exit status`);
      assert.match(r.stderr, /f\.html: No space left on device/, name);
      assert.equal(fs.readFileSync(path.join(disk.dir, 'f.html'), 'utf8'), before, `${name}: the old file is as it was`);
      assert.deepEqual(strays(disk.dir, ['f.html']), [], `${name}: nothing left behind`);
      fs.writeFileSync(path.join(src, 'f.md'), '# old\n');
    }
  } finally {
    disk.done();
    fs.rmSync(src, { recursive: true, force: true });
  }
});

test('a write limit (a fault in the middle of writing) leaves the earlier output whole', () => {
  // RLIMIT_FSIZE makes a write past 64 KiB fail with EFBIG; SIGXFSZ is
  // ignored so that the program sees the error instead of being killed.
  const dir = tmpdir('limit');
  try {
    fs.writeFileSync(path.join(dir, 'big.md'), bigDocument(600));
    fs.writeFileSync(path.join(dir, 'big.html'), 'earlier output\n');
    fs.mkdirSync(path.join(dir, 'out'));
    fs.writeFileSync(path.join(dir, 'out', 'big.html'), 'earlier output\n');
    for (const args of [['-o', 'big.html', 'big.md'], ['--out-dir', 'out', 'big.md']]) {
      const r = spawnSync('/bin/sh', ['-c', `trap '' XFSZ; ulimit -f 128; exec "$0" "$@"`, CLI, ...args], { cwd: dir, encoding: 'utf8' });
      assert.equal(r.status, 1, `${args[0]}: ${r.stderr}`);
      assert.match(r.stderr, /big\.html: File too large/, args[0]);
      const out = args[0] === '-o' ? dir : path.join(dir, 'out');
      assert.equal(fs.readFileSync(path.join(out, 'big.html'), 'utf8'), 'earlier output\n', args[0]);
      assert.deepEqual(strays(out, args[0] === '-o' ? ['big.md', 'big.html', 'out'] : ['big.html']), [], args[0]);
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('a failed render leaves no empty file and keeps an earlier complete one', () => {
  const dir = tmpdir('render');
  try {
    fs.writeFileSync(path.join(dir, 'deep.md'), TOO_DEEP);
    fs.mkdirSync(path.join(dir, 'out'));
    const cases = [
      ['-o, no earlier file', ['--to', 'ast', '-o', 'deep.ast.json', 'deep.md'], 'deep.ast.json', null],
      ['--out-dir, no earlier file', ['--to', 'ast', '--out-dir', 'out', 'deep.md'], 'out/deep.ast.json', null],
      ['-o, earlier file', ['--to', 'ast', '-o', 'deep.ast.json', 'deep.md'], 'deep.ast.json', '{"earlier":1}\n'],
      ['--out-dir, earlier file', ['--to', 'ast', '--out-dir', 'out', 'deep.md'], 'out/deep.ast.json', '{"earlier":1}\n'],
    ];
    for (const [name, args, file, earlier] of cases) {
      const target = path.join(dir, file);
      fs.rmSync(target, { force: true });
      if (earlier) fs.writeFileSync(target, earlier);
      const r = run(args, { cwd: dir });
      assert.equal(r.status, 1, name);
      assert.match(r.stderr, /deep\.md: rendering failed/, name);
      if (earlier) assert.equal(fs.readFileSync(target, 'utf8'), earlier, name);
      else assert.ok(!fs.existsSync(target), `${name}: no file made`);
    }
    assert.deepEqual(strays(dir, ['deep.md', 'out', 'deep.ast.json']), []);
    assert.deepEqual(strays(path.join(dir, 'out'), ['deep.ast.json']), []);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('an output keeps the mode of the file it replaces; a symbolic link stays a link', () => {
  const dir = tmpdir('mode');
  try {
    fs.writeFileSync(path.join(dir, 'a.md'), '# a\n');
    fs.writeFileSync(path.join(dir, 'a.html'), 'old');
    fs.chmodSync(path.join(dir, 'a.html'), 0o640);
    assert.equal(run(['-o', 'a.html', 'a.md'], { cwd: dir }).status, 0);
    assert.equal(fs.statSync(path.join(dir, 'a.html')).mode & 0o777, 0o640);
    assert.equal(fs.readFileSync(path.join(dir, 'a.html'), 'utf8'), '<h1>a</h1>\n');
    fs.symlinkSync('real.html', path.join(dir, 'link.html'));
    assert.equal(run(['-o', 'link.html', 'a.md'], { cwd: dir }).status, 0);
    assert.ok(fs.lstatSync(path.join(dir, 'link.html')).isSymbolicLink());
    assert.equal(fs.readFileSync(path.join(dir, 'real.html'), 'utf8'), '<h1>a</h1>\n');
    // Standard output named as a file is written through, not replaced.
    const r = spawnSync('/bin/sh', ['-c', `printf 'before\\n' > out.txt; "$0" -o /dev/stdout a.md >> out.txt`, CLI], { cwd: dir });
    assert.equal(r.status, 0);
    assert.equal(fs.readFileSync(path.join(dir, 'out.txt'), 'utf8'), 'before\n<h1>a</h1>\n');
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

// The LD_PRELOAD shim that cuts the input short, built once.
let shim;
function shrinkShim() {
  if (shim !== undefined) return shim;
  const dir = tmpdir('shim');
  const out = path.join(dir, 'shrink_shim.so');
  const r = spawnSync('cc', ['-shared', '-fPIC', '-O1', '-o', out, path.join(root, 'tests', 'support', 'shrink_shim.c'), '-ldl'], { encoding: 'utf8' });
  shim = r.status === 0 ? out : null;
  test.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  return shim;
}

test('a file that shrinks while it is read fails on every path', (t) => {
  const so = shrinkShim();
  if (!so) {
    t.skip('no C compiler (cc) for the LD_PRELOAD shim: the shrinking-file cases are not run');
    return;
  }
  const dir = tmpdir('shrink');
  try {
    fs.mkdirSync(path.join(dir, 'out'));
    const doc = bigDocument(300);
    const cases = [
      ['-o', ['-o', 'f.html', 'f.md'], 'f.html'],
      ['--out-dir', ['--out-dir', 'out', 'f.md'], 'out/f.html'],
      ['standard output', ['f.md'], null],
      ['standard input', ['-o', 'f.html'], 'f.html'],
    ];
    for (const [name, args, file] of cases) {
      fs.writeFileSync(path.join(dir, 'f.md'), doc);
      if (file) fs.rmSync(path.join(dir, file), { force: true });
      const stdio = name === 'standard input' ? [fs.openSync(path.join(dir, 'f.md'), 'r'), 'pipe', 'pipe'] : undefined;
      const r = spawnSync(CLI, args, { cwd: dir, encoding: 'utf8', stdio, env: { ...process.env, LD_PRELOAD: so, VORN_SHRINK_INPUT: '1' }, maxBuffer: 64 << 20 });
      if (stdio) fs.closeSync(stdio[0]);
      assert.equal(fs.statSync(path.join(dir, 'f.md')).size, Buffer.byteLength(doc) >> 1, `${name}: the shim cut the file`);
      assert.equal(r.status, 1, `${name}: exit status (${r.stderr})`);
      assert.match(r.stderr, /shrank while it was being read/, name);
      if (file) assert.ok(!fs.existsSync(path.join(dir, file)), `${name}: no complete-looking output`);
    }
    assert.deepEqual(strays(dir, ['f.md', 'out', 'f.html']), []);
    assert.deepEqual(strays(path.join(dir, 'out'), []), []);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

// Without the rename, a run that truncates the file another is writing
// leaves the other's head followed by its own tail; the race is likelier
// with many files on several threads, but not certain in every round.
test('two runs into one --out-dir leave each file one run\'s whole output', async () => {
  const dir = tmpdir('race');
  try {
    const names = Array.from({ length: 24 }, (_, i) => `f${i}.md`);
    const expected = {};
    for (const run of ['a', 'b']) {
      fs.mkdirSync(path.join(dir, run));
      for (const [i, name] of names.entries()) {
        const md = `# run ${run} file ${i}\n\n` + bigDocument(run === 'a' ? 1000 : 600);
        fs.writeFileSync(path.join(dir, run, name), md);
        (expected[name] ||= []).push(vorn.renderToHtml(md));
      }
    }
    fs.mkdirSync(path.join(dir, 'out'));
    const start = (run) => new Promise((resolve) => {
      const p = spawn(CLI, ['-j', '4', '--out-dir', 'out', ...names.map((n) => path.join(run, n))], { cwd: dir });
      let err = '';
      p.stderr.on('data', (d) => (err += d));
      p.on('close', (status) => resolve({ status, err }));
    });
    for (let round = 0; round < 3; round++) {
      const results = await Promise.all([start('a'), start('b')]);
      for (const r of results) assert.equal(r.status, 0, r.err);
      for (const name of names) {
        const got = fs.readFileSync(path.join(dir, 'out', name.replace(/\.md$/, '.html')), 'utf8');
        assert.ok(expected[name].includes(got), `round ${round}: ${name} is not one run's whole output (${got.length} bytes)`);
      }
      assert.deepEqual(strays(path.join(dir, 'out'), names.map((n) => n.replace(/\.md$/, '.html'))), []);
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('an input of 4 GiB or more is refused before it is read', () => {
  // A sparse file: its size is known at once. Under a 1 GiB address-space
  // limit, reading it first would fail with an out-of-memory error instead.
  const dir = tmpdir('large');
  try {
    const file = path.join(dir, 'huge.md');
    fs.closeSync(fs.openSync(file, 'w'));
    fs.truncateSync(file, 4.5 * 2 ** 30);
    fs.mkdirSync(path.join(dir, 'out'));
    const cases = [['standard output', ['huge.md']], ['-o', ['-o', 'huge.html', 'huge.md']], ['--out-dir', ['--out-dir', 'out', 'huge.md']], ['standard input', ['-']]];
    for (const [name, args] of cases) {
      const stdio = name === 'standard input' ? [fs.openSync(file, 'r'), 'pipe', 'pipe'] : ['ignore', 'pipe', 'pipe'];
      const r = spawnSync('/bin/sh', ['-c', 'ulimit -v 1048576; exec "$0" "$@"', CLI, ...args], { cwd: dir, encoding: 'utf8', stdio });
      if (typeof stdio[0] === 'number') fs.closeSync(stdio[0]);
      assert.equal(r.status, 1, `${name}: ${r.stderr}`);
      assert.match(r.stderr, /too large \(4 GiB or more\)/, name);
      assert.equal(r.stdout, '', name);
    }
    assert.deepEqual(strays(dir, ['huge.md', 'out']), []);
    assert.deepEqual(strays(path.join(dir, 'out'), []), []);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
