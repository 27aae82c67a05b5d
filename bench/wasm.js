#!/usr/bin/env node
// The WebAssembly build's speed and size: renderToHtml of vorn/wasm against
// the native module and the JavaScript peers (markdown-it, marked,
// commonmark.js) in one Node process, on 4 MB slices and 20 kB documents of
// the bench corpora; then in headless Chromium on the demo page, against
// marked and markdown-it loaded there, and createStream of a 30 kB reply in
// 4-byte chunks. Prints figures and ratios; asserts nothing.
// BENCH_BROWSER=0 skips the browser part.
'use strict';
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const corpus = require('./corpus');

const root = path.resolve(__dirname, '..');
const MB = 1024 * 1024;
const native = require(path.join(root, 'index.js'));
const wasm = require(path.join(root, 'wasm'));

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
const fmt = (x, d = 1) => x.toFixed(d).padStart(8);

// Median milliseconds of one call of each fn, rounds interleaved, after a
// warm-up round; `repeat` calls per timing for small inputs.
function times(fns, rounds, repeat = 1) {
  const ts = fns.map(() => []);
  for (let round = 0; round <= rounds; round++) {
    fns.forEach((fn, i) => {
      const t = process.hrtime.bigint();
      for (let k = 0; k < repeat; k++) fn();
      if (round > 0) ts[i].push(Number(process.hrtime.bigint() - t) / 1e6 / repeat);
    });
  }
  return ts.map(median);
}

function peers() {
  const MarkdownIt = require('markdown-it');
  const md = new MarkdownIt({ html: true, linkify: false });
  const { marked } = require('marked');
  const commonmark = require('commonmark');
  const reader = new commonmark.Parser();
  const writer = new commonmark.HtmlRenderer();
  return [['markdown-it', (s) => md.render(s)], ['marked', (s) => marked.parse(s)], ['commonmark.js', (s) => writer.render(reader.parse(s))]];
}

// The first `bytes` of a text, cut at a line end.
function head(text, bytes) {
  const cut = text.lastIndexOf('\n', bytes);
  return text.slice(0, cut > 0 ? cut + 1 : text.length);
}

function nodeBench(texts) {
  const list = peers();
  console.log('vorn/wasm in Node, renderToHtml, MB/s (median):');
  console.log(`  ${'input'.padEnd(28)} ${'native'.padStart(8)} ${'wasm'.padStart(8)} ${list.map(([n]) => n.padStart(14)).join('')}  wasm/native  wasm/fastest peer`);
  for (const [name, text] of texts) {
    for (const [label, doc, rounds, repeat] of [['4 MB slice', head(text, 4 * MB), 5, 1], ['20 kB document', head(text, 20 * 1024), 15, 40]]) {
      const bytes = Buffer.byteLength(doc);
      if (wasm.renderToHtml(doc) !== native.renderToHtml(doc)) throw new Error(`${name}: the backends differ`);
      const [n, w] = times([() => native.renderToHtml(doc), () => wasm.renderToHtml(doc)], rounds, repeat);
      const p = list.map(([, fn]) => times([() => fn(doc)], Math.min(rounds, 3), repeat)[0]);
      const rate = (ms) => bytes / MB / (ms / 1000);
      const fastest = Math.min(...p);
      console.log(`  ${`${name} ${label}`.padEnd(28)} ${fmt(rate(n))} ${fmt(rate(w))} ${p.map((ms) => fmt(rate(ms), 1).padStart(14)).join('')}  ` +
        `${(n / w).toFixed(2).padStart(10)}x  ${(fastest / w).toFixed(1).padStart(10)}x`);
    }
  }
}

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript', '.wasm': 'application/wasm', '.md': 'text/markdown' };

function serve() {
  const server = http.createServer((req, res) => {
    const file = path.join(root, decodeURIComponent(new URL(req.url, 'http://x').pathname));
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) return res.writeHead(404).end();
    res.writeHead(200, { 'content-type': TYPES[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function browserBench(texts) {
  const chromium = process.env.VORN_CHROMIUM || ['/usr/bin/chromium', '/usr/bin/chromium-browser'].find((f) => fs.existsSync(f));
  if (!chromium || process.env.BENCH_BROWSER === '0') {
    console.log('Chromium: skipped');
    return;
  }
  const puppeteer = require('puppeteer-core');
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vorn-bench-'));
  const args = ['--headless', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--no-first-run', `--user-data-dir=${profile}`];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const server = await serve();
  const browser = await puppeteer.launch({ executablePath: chromium, ignoreDefaultArgs: true, args: [...args, 'about:blank'], pipe: true });
  try {
    const page = await browser.newPage();
    await page.goto(`http://127.0.0.1:${server.address().port}/examples/browser/index.html`);
    await page.waitForFunction(() => window.demo && window.demo.ready, { timeout: 30000 });
    await page.evaluate(async () => {
      const w = await import('/wasm/index.mjs');
      const { marked } = await import('/node_modules/marked/lib/marked.esm.js');
      const MarkdownIt = (await import('/node_modules/markdown-it/dist/browser/markdown-it.esm.min.mjs')).default;
      const md = new MarkdownIt({ html: true, linkify: false });
      window.__bench = { vorn: (s) => w.renderToHtml(s), marked: (s) => marked.parse(s), 'markdown-it': (s) => md.render(s) };
    });
    console.log('In Chromium (the demo page), renderToHtml, MB/s (median):');
    console.log(`  ${'input'.padEnd(28)} ${'vorn/wasm'.padStart(10)} ${'marked'.padStart(10)} ${'markdown-it'.padStart(12)}  vorn/marked  vorn/markdown-it`);
    for (const [name, text] of texts) {
      for (const [label, doc, rounds, repeat] of [['4 MB slice', head(text, 4 * MB), 5, 1], ['20 kB document', head(text, 20 * 1024), 15, 40]]) {
        const ms = await page.evaluate((doc, rounds, repeat) => {
          const out = {};
          for (const [n, fn] of Object.entries(window.__bench)) {
            const ts = [];
            for (let r = 0; r <= (n === 'vorn' ? rounds : Math.min(rounds, 3)); r++) {
              const t = performance.now();
              for (let k = 0; k < repeat; k++) fn(doc);
              if (r) ts.push((performance.now() - t) / repeat);
            }
            ts.sort((a, b) => a - b);
            out[n] = ts[ts.length >> 1];
          }
          return out;
        }, doc, rounds, repeat);
        const bytes = Buffer.byteLength(doc);
        const rate = (t) => bytes / MB / (t / 1000);
        console.log(`  ${`${name} ${label}`.padEnd(28)} ${fmt(rate(ms.vorn)).padStart(10)} ${fmt(rate(ms.marked)).padStart(10)} ` +
          `${fmt(rate(ms['markdown-it'])).padStart(12)}  ${(ms.marked / ms.vorn).toFixed(1).padStart(10)}x  ${(ms['markdown-it'] / ms.vorn).toFixed(1).padStart(15)}x`);
      }
    }
    // Each run: the page's own counts, and the time of the whole run in the
    // page: with a generator that never waits, all of it is script (the
    // generator, the pushes, the page writes).
    const runs = [];
    for (let i = 0; i < 5; i++) {
      runs.push(await page.evaluate(async () => {
        const t = performance.now();
        const stats = await window.demo.stream(window.demo.generate(window.demo.reply, 4, 0));
        stats.scriptMs = performance.now() - t;
        return stats;
      }));
    }
    const push = median(runs.map((s) => s.pushMs));
    const dom = median(runs.map((s) => s.domMs));
    const script = median(runs.map((s) => s.scriptMs));
    console.log(`  createStream: a ${runs[0].bytes}-character reply in ${runs[0].pushes} 4-character pushes: ${push.toFixed(1)} ms in push/end, ` +
      `${dom.toFixed(1)} ms writing the page, ${script.toFixed(1)} ms of script in all (median of 5)`);
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

function sizes() {
  const file = path.join(root, 'wasm', 'vorn.wasm');
  const bytes = fs.readFileSync(file);
  console.log(`vorn.wasm: ${bytes.length} bytes, ${zlib.gzipSync(bytes, { level: 9 }).length} gzipped`);
}

async function main() {
  const names = ['commonmark.md', 'docs.md', 'mixed.md'];
  const files = names.map((f) => path.join(corpus.dir, f));
  if (!files.every((f) => fs.existsSync(f))) corpus.main();
  const texts = names.map((n, i) => [n.replace(/\.md$/, ''), fs.readFileSync(files[i], 'utf8')]);
  sizes();
  if (native.backend !== 'native') console.log('(the native module is not built: "native" below is the WebAssembly build too)');
  nodeBench(texts);
  await browserBench(texts);
}

main();
