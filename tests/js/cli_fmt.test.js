// "vorn fmt" as a user runs it: formatted text on standard output in the
// order given, --check listing what would change, --write rewriting only
// what changes, and the files it must refuse (read-only, a directory, one
// that changes while it is being formatted) left as they were.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync, spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const vorn = require('../..');

const CLI = path.join(__dirname, '..', '..', 'build', 'vorn');

function fmt(args, options = {}) {
  return spawnSync(CLI, ['fmt', ...args], { encoding: 'utf8', input: '', ...options });
}

// The directories made for the tests, removed when they end.
const made = [];
test.after(() => {
  for (const dir of made) {
    // A read-only case leaves its files without write bits.
    fs.chmodSync(dir, 0o755);
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

// A directory holding `files` ({name: text}); returns its path.
function dirWith(files) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vorn-fmt-'));
  made.push(dir);
  for (const [name, text] of Object.entries(files)) fs.writeFileSync(path.join(dir, name), text);
  return dir;
}

const MESSY = '* a\n* b\n\nTitle\n=====\n\n\\*kept\\* <b>raw</b>\n';
const NEAT = vorn.renderToMarkdown(MESSY, { preserve: true });

test('formatted text goes to standard output, files in the order given, on any number of threads', () => {
  assert.equal(NEAT, '- a\n- b\n\n# Title\n\n\\*kept\\* <b>raw</b>\n');
  const names = ['a.md', 'b.md', 'c.md', 'd.md'];
  const texts = [MESSY, '# done\n', 'x\n---\n', '> q\nlazy\n'];
  const dir = dirWith(Object.fromEntries(names.map((n, i) => [n, texts[i]])));
  const expected = texts.map((t) => vorn.renderToMarkdown(t, { preserve: true })).join('');
  for (const jobs of ['1', '3']) {
    const r = fmt(['-j', jobs, ...names], { cwd: dir });
    assert.equal(r.status, 0, r.stderr);
    assert.equal(r.stdout, expected);
  }
  const r = fmt([], { input: MESSY });
  assert.equal(r.status, 0);
  assert.equal(r.stdout, NEAT);
  // Nothing was written to the files.
  assert.equal(fs.readFileSync(path.join(dir, 'a.md'), 'utf8'), MESSY);
});

test('--check lists the files that would change and exits 1, or 0 when none would', () => {
  const dir = dirWith({ 'messy.md': MESSY, 'neat.md': NEAT });
  let r = fmt(['--check', 'messy.md', 'neat.md'], { cwd: dir });
  assert.equal(r.status, 1);
  assert.equal(r.stdout, 'messy.md\n');
  r = fmt(['--check', 'neat.md'], { cwd: dir });
  assert.equal(r.status, 0);
  assert.equal(r.stdout, '');
  assert.equal(fs.readFileSync(path.join(dir, 'messy.md'), 'utf8'), MESSY);
});

test('--write rewrites the files that change and leaves the others alone', () => {
  const dir = dirWith({ 'messy.md': MESSY, 'neat.md': NEAT });
  const neat = path.join(dir, 'neat.md');
  const past = new Date('2020-01-01T00:00:00Z');
  fs.utimesSync(neat, past, past);
  const r = fmt(['--write', '-j', '2', 'messy.md', 'neat.md'], { cwd: dir });
  assert.equal(r.status, 0, r.stderr);
  assert.equal(r.stdout, '');
  assert.equal(fs.readFileSync(path.join(dir, 'messy.md'), 'utf8'), NEAT);
  assert.equal(fs.statSync(neat).mtimeMs, past.getTime());
  assert.deepEqual(fs.readdirSync(dir).sort(), ['messy.md', 'neat.md']);
});

test('--dialect decides what the text means', () => {
  const table = '| a |\n|---|\n| b |\n';
  assert.equal(fmt(['--dialect', 'commonmark'], { input: table }).stdout, table);
  assert.equal(fmt([], { input: table }).stdout, '| a |\n| --- |\n| b |\n');
  // Flag bits: with footnotes (the default dialect has them) the line is a
  // note (interrupting the text, it goes to the end), without them text.
  const notes = 'a[^1]\ntext\n[^1]: n\n';
  const flags = String(vorn.dialects.default & ~vorn.parserFlags.PARSE_FOOTNOTES);
  assert.equal(fmt([], { input: notes }).stdout, 'a[^1]\ntext\n\n[^1]: n\n');
  assert.equal(fmt(['--parse-flags', flags], { input: notes }).stdout, notes);
});

test('--write refuses a read-only file, a directory and invalid UTF-8, with the file named, and changes nothing', () => {
  const dir = dirWith({ 'ro.md': MESSY, 'ok.md': MESSY });
  fs.mkdirSync(path.join(dir, 'sub'));
  const ro = path.join(dir, 'ro.md');
  fs.chmodSync(ro, 0o444);
  const bad = Buffer.from('* a\xff\n', 'latin1');
  fs.writeFileSync(path.join(dir, 'bad.md'), bad);
  const r = fmt(['--write', 'ro.md', 'sub', 'bad.md', 'ok.md'], { cwd: dir });
  assert.equal(r.status, 2);
  assert.match(r.stderr, /ro\.md: the file is read-only; not rewritten/);
  assert.match(r.stderr, /sub: is a directory/);
  assert.match(r.stderr, /bad\.md: not valid UTF-8; not rewritten/);
  assert.deepEqual(fs.readFileSync(path.join(dir, 'bad.md')), bad);
  assert.equal(fs.readFileSync(ro, 'utf8'), MESSY);
  assert.equal(fs.statSync(ro).mode & 0o777, 0o444);
  // The other file is still formatted.
  assert.equal(fs.readFileSync(path.join(dir, 'ok.md'), 'utf8'), NEAT);
  assert.deepEqual(fs.readdirSync(dir).sort(), ['bad.md', 'ok.md', 'ro.md', 'sub']);
});

test('--write leaves a file that changed while it was being formatted', async () => {
  const dir = dirWith({ 'doc.md': MESSY });
  const doc = path.join(dir, 'doc.md');
  const child = spawn(CLI, ['fmt', '--write', 'doc.md'], {
    cwd: dir, env: { ...process.env, VORN_FMT_PAUSE_BEFORE_WRITE: '1' },
  });
  let stderr = '';
  const done = new Promise((resolve) => child.on('close', resolve));
  await new Promise((resolve) => {
    child.stderr.on('data', (chunk) => {
      stderr += chunk;
      if (stderr.includes('ready doc.md\n')) resolve();
    });
  });
  fs.appendFileSync(doc, 'added meanwhile\n');
  child.stdin.end('\n');
  const status = await done;
  assert.equal(status, 2);
  assert.match(stderr, /doc\.md: changed while it was being formatted; not rewritten/);
  assert.equal(fs.readFileSync(doc, 'utf8'), MESSY + 'added meanwhile\n');
  assert.deepEqual(fs.readdirSync(dir), ['doc.md']);
});

test('usage errors exit 2 and name the problem', () => {
  const cases = [
    [['--bogus'], /unknown option --bogus/],
    [['--write'], /--write needs files/],
    [['--write', '--check', 'x.md'], /exclude each other/],
    [['--dialect', 'nope'], /unknown dialect nope/],
    [['-j', '0'], /number of threads/],
    [['--parse-flags', 'x'], /expected a number after --parse-flags/],
    [['missing.md'], /missing\.md: No such file/],
  ];
  for (const [args, message] of cases) {
    const r = fmt(args);
    assert.equal(r.status, 2, args.join(' '));
    assert.match(r.stderr, message, args.join(' '));
  }
  const help = fmt(['--help']);
  assert.equal(help.status, 0);
  for (const word of ['--write', '--check', '--dialect', '--parse-flags', '-j']) assert.ok(help.stdout.includes(word), word);
});
