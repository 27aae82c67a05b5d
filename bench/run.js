#!/usr/bin/env node
// Speed and memory benchmark, one run, medians: the native program against
// pulldown-cmark, cmark and a floor program; renderToHtml (string and Buffer
// input) against the string round-trip floor and the JavaScript peers; peak
// memory of the native program and of renderToHtml on a 100 MB document.
// Usage: node bench/run.js   (BENCH_RUNS=N runs per measurement, default 7;
// BENCH_PEERS=0 skips the JavaScript peers; BENCH_BIG=0 skips the 100 MB run)
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const corpus = require('./corpus');

const root = path.resolve(__dirname, '..');
const build = path.join(root, 'build');
const RUNS = Math.max(1, Number(process.env.BENCH_RUNS || 7));
const MB = 1024 * 1024;
// The module's parser flags; the CommonMark dialect is 0.
const MODULE_PARSE_FLAGS = '0x8F7F0C';

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
const mbps = (bytes, ms) => bytes / MB / (ms / 1000);
const fmt = (x, d = 1) => x.toFixed(d).padStart(8);

// Median time in milliseconds of each of fns over `runs` rounds, after one
// warm-up round; each round calls every function once, in turn.
function times(fns, runs) {
  const ts = fns.map(() => []);
  for (let round = 0; round <= runs; round++) {
    fns.forEach((fn, i) => {
      const t = process.hrtime.bigint();
      fn();
      if (round > 0) ts[i].push(Number(process.hrtime.bigint() - t) / 1e6);
    });
  }
  return ts.map(median);
}

function which(cmd) {
  const r = spawnSync('sh', ['-c', `command -v ${cmd}`], { encoding: 'utf8' });
  return r.status === 0 ? r.stdout.trim() : null;
}

// One run of a process reading `file` on stdin with stdout to /dev/null:
// wall milliseconds and peak resident memory in bytes (GNU time, when the
// machine has it).
function runProcess(argv, file) {
  const gnuTime = fs.existsSync('/usr/bin/time');
  const cmd = gnuTime ? ['/usr/bin/time', '-f', '%M', ...argv] : argv;
  const fd = fs.openSync(file, 'r');
  const t = process.hrtime.bigint();
  const r = spawnSync(cmd[0], cmd.slice(1), { stdio: [fd, 'ignore', 'pipe'], encoding: 'utf8' });
  const ms = Number(process.hrtime.bigint() - t) / 1e6;
  fs.closeSync(fd);
  if (r.status !== 0) throw new Error(`${argv.join(' ')} failed: ${r.stderr}`);
  const kb = gnuTime ? Number(r.stderr.trim().split('\n').pop()) : NaN;
  return { ms, peak: Number.isFinite(kb) ? kb * 1024 : null };
}

// Median wall time and largest peak of each program over `runs` rounds,
// after one warm-up round. Each round runs every program once, so that a
// change in the machine's load falls on all of them alike.
function processStats(programs, file, runs) {
  const stats = programs.map(() => ({ ms: [], peak: null }));
  for (let round = 0; round <= runs; round++) {
    programs.forEach((p, i) => {
      const r = runProcess(p.argv, file);
      if (round === 0) return;
      stats[i].ms.push(r.ms);
      if (r.peak !== null) stats[i].peak = Math.max(stats[i].peak || 0, r.peak);
    });
  }
  return stats.map((st) => ({ ms: median(st.ms), peak: st.peak }));
}

function nativePrograms() {
  const vorn = path.join(build, 'vorn');
  const list = [
    { name: 'vorn CommonMark', argv: [vorn, '--parse-flags', '0'], dialect: 'cm' },
    { name: 'vorn module dialect', argv: [vorn, '--parse-flags', MODULE_PARSE_FLAGS], dialect: 'ext' },
  ];
  const pulldown = which('pulldown-cmark');
  if (pulldown) {
    list.push({ name: 'pulldown-cmark', argv: [pulldown], dialect: 'cm', peer: true });
    list.push({ name: 'pulldown-cmark -TSL', argv: [pulldown, '-T', '-S', '-L'], dialect: 'ext', peer: true });
  } else console.log('  (pulldown-cmark not installed: apt-get install pulldown-cmark)');
  const cmark = which('cmark');
  if (cmark) list.push({ name: 'cmark --unsafe', argv: [cmark, '--unsafe'], dialect: 'cm', peer: true });
  else console.log('  (cmark not installed: apt-get install cmark)');
  list.push({ name: 'floor (read, 2 scans, copy, write)', argv: [path.join(build, 'floor_bench')], floor: true });
  return list;
}

function benchNative(file, bytes) {
  console.log('  native programs, whole process, median wall time:');
  const programs = nativePrograms();
  const stats = processStats(programs, file, RUNS);
  const rows = programs.map((p, i) => ({ ...p, ...stats[i] }));
  const own = { cm: rows[0], ext: rows[1] };
  const floor = rows.find((r) => r.floor);
  for (const r of rows) {
    const mem = r.peak === null ? '' : `  peak ${fmt(r.peak / MB, 0)} MB = ${(r.peak / bytes).toFixed(2)}x input`;
    const dialect = r.dialect === 'cm' ? 'CommonMark' : 'module';
    const ratio = r.peer ? `  vorn (${dialect}) is ${(r.ms / own[r.dialect].ms).toFixed(2)}x` : '';
    console.log(`    ${r.name.padEnd(36)} ${fmt(mbps(bytes, r.ms))} MB/s${mem}${ratio}`);
  }
  for (const d of ['cm', 'ext'])
    console.log(`    ${own[d].name} / floor: ${(floor.ms / own[d].ms).toFixed(2)}x of the floor's speed`);
}

// The JavaScript floor: what any native renderer must do at the boundary.
function stringFloor(s) {
  const b = Buffer.from(s);
  b.indexOf(0);
  return b.toString();
}

function jsPeers() {
  const list = [];
  const MarkdownIt = require('markdown-it');
  const md = new MarkdownIt({ html: true, linkify: false });
  list.push(['markdown-it', (s) => md.render(s)]);
  const { marked } = require('marked');
  list.push(['marked', (s) => marked.parse(s)]);
  const commonmark = require('commonmark');
  const reader = new commonmark.Parser();
  const writer = new commonmark.HtmlRenderer();
  list.push(['commonmark', (s) => writer.render(reader.parse(s))]);
  return list;
}

function benchModule(vorn, text, bytes) {
  console.log('  renderToHtml in this process, median:');
  const buf = Buffer.from(text);
  let takesBytes = false;
  try {
    takesBytes = vorn.renderToHtml(buf) === vorn.renderToHtml(text);
  } catch {
    // This build takes strings only.
  }
  const fns = [() => stringFloor(text), () => vorn.renderToHtml(text)];
  if (takesBytes) fns.push(() => vorn.renderToHtml(buf));
  const [floorMs, strMs, bufMs = null] = times(fns, RUNS);
  console.log(`    ${'string floor (Buffer.from, scan, toString)'.padEnd(44)} ${fmt(mbps(bytes, floorMs))} MB/s`);
  console.log(`    ${'renderToHtml(string)'.padEnd(44)} ${fmt(mbps(bytes, strMs))} MB/s  ${(floorMs / strMs).toFixed(2)}x of the floor`);
  if (bufMs !== null)
    console.log(`    ${'renderToHtml(Buffer)'.padEnd(44)} ${fmt(mbps(bytes, bufMs))} MB/s  ${(floorMs / bufMs).toFixed(2)}x of the floor`);
  else console.log('    renderToHtml(Buffer): not supported by this build');
  if (process.env.BENCH_PEERS === '0') return;
  // The peers are slow; they run on a 4 MB slice cut at a line end.
  const cut = text.lastIndexOf('\n', 4 * MB);
  const slice = text.slice(0, cut > 0 ? cut + 1 : text.length);
  const sliceBytes = Buffer.byteLength(slice);
  const [sliceFloor, ours] = times([() => stringFloor(slice), () => vorn.renderToHtml(slice)], RUNS);
  console.log(`  JavaScript peers on a ${(sliceBytes / MB).toFixed(1)} MB slice, median:`);
  console.log(`    ${'string floor'.padEnd(44)} ${fmt(mbps(sliceBytes, sliceFloor))} MB/s`);
  console.log(`    ${'vorn renderToHtml(string)'.padEnd(44)} ${fmt(mbps(sliceBytes, ours))} MB/s  ${(sliceFloor / ours).toFixed(2)}x of the floor`);
  for (const [name, fn] of jsPeers()) {
    const [ms] = times([() => fn(slice)], Math.min(RUNS, 3));
    console.log(`    ${name.padEnd(44)} ${fmt(mbps(sliceBytes, ms))} MB/s  vorn is ${(ms / ours).toFixed(1)}x`);
  }
}

// Child process body: peak resident memory of one renderToHtml call on a
// document of `bytes` bytes made from `file`, beyond what V8 holds (the
// input and result strings). Linux only (/proc/self/clear_refs).
function bigChild(file, bytes) {
  const vorn = require(path.join(root, 'index.js'));
  // Built as bytes and decoded once, so the string is flat before the call.
  const unit = fs.readFileSync(file);
  let doc = Buffer.concat(Array(Math.ceil(bytes / unit.length)).fill(unit));
  doc = doc.subarray(0, doc.lastIndexOf(10, bytes) + 1);
  const inputBytes = doc.length;
  const text = doc.toString();
  doc = null;
  const status = () => {
    const s = fs.readFileSync('/proc/self/status', 'utf8');
    const kb = (k) => Number(new RegExp(`^${k}:\\s+(\\d+)`, 'm').exec(s)[1]) * 1024;
    return { rss: kb('VmRSS'), hwm: kb('VmHWM') };
  };
  global.gc();
  fs.writeFileSync('/proc/self/clear_refs', '5');
  const before = status().rss;
  const html = vorn.renderToHtml(text);
  const peak = status().hwm;
  const outputBytes = Buffer.byteLength(html);
  // V8 keeps one byte per character for Latin-1 strings, else two.
  const v8Result = html.length * (/[^\x00-\xff]/.test(html) ? 2 : 1);
  process.stdout.write(JSON.stringify({ inputBytes, outputBytes, extra: peak - before, v8Result }));
}

function benchBig(file) {
  const r = spawnSync(process.execPath, ['--expose-gc', '--max-old-space-size=4096', __filename, '--big-child', file], {
    encoding: 'utf8',
    maxBuffer: MB,
  });
  if (r.status !== 0) {
    console.log(`  100 MB renderToHtml: failed (${r.stderr.trim().split('\n').pop()})`);
    return;
  }
  const m = JSON.parse(r.stdout);
  const beyond = m.extra - m.v8Result;
  const allowed = m.inputBytes + m.outputBytes;
  console.log(`\n100 MB document (${path.basename(file)} repeated), one renderToHtml call:`);
  console.log(`  input ${(m.inputBytes / MB).toFixed(0)} MB, output ${(m.outputBytes / MB).toFixed(0)} MB; peak RSS growth ${(m.extra / MB).toFixed(0)} MB, of which V8's result string ${(m.v8Result / MB).toFixed(0)} MB`);
  console.log(`  beyond V8: ${(beyond / MB).toFixed(0)} MB = input + output ${beyond <= allowed ? '-' : '+'} ${(Math.abs(beyond - allowed) / MB).toFixed(1)} MB`);
}

function main() {
  if (process.argv[2] === '--big-child') return bigChild(process.argv[3], 100 * MB);
  const names = ['commonmark.md', 'docs.md'];
  const files = names.map((f) => path.join(corpus.dir, f));
  if (!files.every((f) => fs.existsSync(f))) corpus.main();
  if (!fs.existsSync(path.join(build, 'floor_bench'))) throw new Error('build/floor_bench missing: npm run build');
  const vorn = require(path.join(root, 'index.js'));
  console.log(`vorn benchmark: ${RUNS} runs per figure, medians`);
  for (const file of files) {
    const text = fs.readFileSync(file, 'utf8');
    const bytes = Buffer.byteLength(text);
    console.log(`\n${path.basename(file)}: ${(bytes / MB).toFixed(1)} MB`);
    benchNative(file, bytes);
    benchModule(vorn, text, bytes);
  }
  if (process.env.BENCH_BIG !== '0') benchBig(files[0]);
}

main();
