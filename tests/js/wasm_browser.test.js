// The demo page (examples/browser/) in headless Chromium (the system's own,
// on PATH or VORN_CHROMIUM; never downloaded), served by a static server
// started here: vorn/wasm in the page renders every CommonMark example and
// a sample of the corpus with every function as the native module does, and
// so does a module Web Worker; a reply streamed in 4-character chunks ends
// as the same DOM as the one-shot render; no script runs from hostile input
// in the editor or the stream (safe mode).
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const native = require('../..');
const { corpus } = require('./support/wasm_corpus.js');
const { cases } = require('./safe_payloads');

const root = path.resolve(__dirname, '..', '..');
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript', '.wasm': 'application/wasm', '.md': 'text/markdown' };

function findChromium() {
  if (process.env.VORN_CHROMIUM) return process.env.VORN_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const file = path.join(dir, 'chromium');
    if (fs.existsSync(file)) return file;
  }
  return null;
}
const chromium = findChromium();

// The page example of the README (its html block in the vorn/wasm section),
// importing the tree's entry and handing its `show` to the test.
function readmePage() {
  const readme = fs.readFileSync(path.join(root, 'README.md'), 'utf8');
  const section = readme.slice(readme.indexOf('## In the browser'));
  const block = /```html\n([\s\S]*?)```/.exec(section)[1];
  return block.replace('./node_modules/vorn/wasm/index.mjs', '/wasm/index.mjs').replace('</script>', 'window.__example = { show };\n</script>');
}

// The tree's files over HTTP on a free local port; nothing outside it.
function serve() {
  const server = http.createServer((req, res) => {
    const rel = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    if (rel === '/readme-example.html') {
      res.writeHead(200, { 'content-type': 'text/html' }).end(`<!doctype html><meta charset="utf-8">${readmePage()}`);
      return;
    }
    const file = path.join(root, rel);
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'content-type': TYPES[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function launch() {
  const puppeteer = require('puppeteer-core');
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vorn-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--no-first-run', `--user-data-dir=${profile}`];
  // Chromium refuses to start as root with its sandbox on.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  args.push('about:blank');
  const browser = await puppeteer.launch({ executablePath: chromium, ignoreDefaultArgs: true, args, pipe: true });
  return { browser, profile };
}

// Installed before the page's own scripts: every way a payload could show
// itself is recorded in window.__hits instead of acting.
const TRAPS = () => {
  const hits = (window.__hits = []);
  for (const k of ['alert', 'confirm', 'prompt', 'print']) window[k] = (a) => hits.push([k, String(a)]);
  document.write = document.writeln = (s) => hits.push(['document.write', String(s)]);
  addEventListener('click', (e) => {
    const a = e.target.closest && e.target.closest('a[href]');
    if (a && a.protocol !== 'javascript:') e.preventDefault();
  }, true);
};

if (!chromium) {
  test('the demo page in Chromium', { skip: 'Chromium not found (PATH or VORN_CHROMIUM): browser test skipped' }, () => {});
} else {
  let server;
  let browser;
  let profile;
  let page;
  test.before(async () => {
    server = await serve();
    ({ browser, profile } = await launch());
    page = await browser.newPage();
    await page.evaluateOnNewDocument(TRAPS);
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(`http://127.0.0.1:${server.address().port}/examples/browser/index.html`);
    await page.waitForFunction(() => window.demo && window.demo.ready, { timeout: 30000 }).catch((e) => {
      throw new Error(`the page did not load: ${errors.join('; ') || e.message}`);
    });
  });
  test.after(async () => {
    if (browser) await browser.close();
    if (server) server.close();
    if (profile) fs.rmSync(profile, { recursive: true, force: true });
  });

  test('every CommonMark example and a sample of the corpus with every function render as natively', { timeout: 120000 }, async () => {
    const examples = require('commonmark-spec').tests.map((e) => e.markdown);
    const sample = corpus({ differential: 60 }).filter((_, i) => i % 4 === 0).map(([, text]) => text);
    const FUNCTIONS = ['renderToHtml', 'renderToHtmlMeta', 'renderToAST', 'renderToAnsi', 'renderToAnsiMeta', 'renderToMeta',
      'renderToText', 'renderToMarkdown', 'heal'];
    const got = await page.evaluate(async (examples, sample, FUNCTIONS) => {
      const w = await import('/wasm/index.mjs');
      const text = (v) => (typeof v === 'string' ? v : Array.from(v, (b) => String.fromCharCode(b)).join(''));
      return {
        backend: w.backend,
        commonmark: examples.map((m) => w.renderToHtml(m, { dialect: 'commonmark' })),
        byDefault: examples.map((m) => w.renderToHtml(m)),
        sample: sample.map((m) => FUNCTIONS.map((f) => text(w[f](m)))),
        safeHeal: sample.map((m) => w.renderToHtml(m, { safe: true, heal: true, dialect: 'gfm' })),
      };
    }, examples, sample, FUNCTIONS);
    assert.equal(got.backend, 'wasm');
    examples.forEach((m, i) => {
      assert.equal(got.commonmark[i], native.renderToHtml(m, { dialect: 'commonmark' }), `example ${i + 1}`);
      assert.equal(got.byDefault[i], native.renderToHtml(m), `example ${i + 1}, default dialect`);
    });
    sample.forEach((m, i) => {
      FUNCTIONS.forEach((f, k) => {
        const v = native[f](m);
        assert.equal(got.sample[i][k], typeof v === 'string' ? v : v.toString('latin1'), `${f} of sample ${i}`);
      });
      assert.equal(got.safeHeal[i], native.renderToHtml(m, { safe: true, heal: true, dialect: 'gfm' }), `safe heal of sample ${i}`);
    });
  });

  test('a module Web Worker renders as natively', { timeout: 60000 }, async () => {
    const inputs = corpus({ differential: 20 }).filter((_, i) => i % 9 === 0).map(([, text]) => text);
    const got = await page.evaluate((inputs) => new Promise((resolve, reject) => {
      const worker = new Worker('/tests/js/support/wasm_worker.mjs', { type: 'module' });
      worker.onmessage = (e) => resolve(e.data);
      worker.onerror = (e) => reject(new Error(e.message));
      worker.postMessage(inputs);
    }), inputs);
    inputs.forEach((m, i) => assert.deepEqual(got[i], [native.renderToHtml(m), native.renderToAST(m), native.heal(m)], `input ${i}`));
  });

  // [chunk characters, delay ms]: as fast as the generator goes (the
  // figure reported), and slowly enough that the page is written many times.
  for (const [chunk, delay] of [[4, 0], [24, 1]]) {
    test(`a reply streamed in ${chunk}-character chunks every ${delay} ms ends as the DOM of the one-shot render`, { timeout: 120000 }, async (t) => {
      const { reply, stats, tail } = await page.evaluate(async (chunk, delay) => {
        const stats = await window.demo.stream(window.demo.generate(window.demo.reply, chunk, delay));
        return { reply: window.demo.reply, stats, tail: document.getElementById('tail').innerHTML };
      }, chunk, delay);
      assert.ok(reply.length >= 30000);
      assert.equal(stats.pushes, Math.ceil(reply.length / chunk));
      if (delay) assert.ok(stats.writes > 10, `the page was written ${stats.writes} times`);
      assert.equal(tail, '');
      // The one-shot render (of the native module) parsed by the same browser.
      const equal = await page.evaluate((html) => {
        const done = document.getElementById('done');
        const ref = done.cloneNode(false);
        ref.innerHTML = html;
        return done.childNodes.length > 100 && done.isEqualNode(ref);
      }, native.renderToHtml(reply, { safe: true }));
      assert.ok(equal, 'the streamed DOM differs from the one-shot render');
      t.diagnostic(`${reply.length} characters in ${stats.pushes} pushes: ${stats.pushMs.toFixed(1)} ms in push/end, ` +
        `${stats.domMs.toFixed(1)} ms writing the page (${stats.writes} writes)`);
    });
  }

  test('the README page example streams and renders as natively', { timeout: 60000 }, async () => {
    const tab = await browser.newPage();
    try {
      await tab.goto(`http://127.0.0.1:${server.address().port}/readme-example.html`);
      await tab.waitForFunction(() => window.__example, { timeout: 30000 });
      const reply = fs.readFileSync(path.join(root, 'examples', 'browser', 'reply.md'), 'utf8');
      const equal = await tab.evaluate(async (reply, html) => {
        async function* chunks() {
          for (let i = 0; i < reply.length; i += 5) yield reply.slice(i, i + 5);
        }
        await window.__example.show(chunks());
        const done = document.getElementById('done');
        const ref = done.cloneNode(false);
        ref.innerHTML = html;
        return done.isEqualNode(ref) && document.getElementById('tail').innerHTML === '';
      }, reply, native.renderToHtml(reply, { safe: true }));
      assert.ok(equal, 'the streamed DOM differs from the one-shot render');
      await tab.type('#source', '# Typed *here*\n\n<b onclick=x>raw</b>');
      const preview = await tab.evaluate(() => document.getElementById('preview').innerHTML);
      assert.equal(preview, native.renderToHtml('# Typed *here*\n\n<b onclick=x>raw</b>', { safe: true }));
    } finally {
      await tab.close();
    }
  });

  test('hostile input runs no script in the editor or the stream (safe mode)', { timeout: 300000 }, async () => {
    const all = cases();
    const picked = all.filter((_, i) => i % 7 === 0).map((c) => c.markdown);
    assert.ok(picked.length > 500);
    const hits = await page.evaluate(async (docs) => {
      const fire = (root) => {
        for (const el of root.querySelectorAll('*')) {
          for (const type of ['click', 'mouseover', 'focus', 'load', 'error', 'animationstart']) el.dispatchEvent(new Event(type));
          if (el.click) el.click();
        }
      };
      const source = document.getElementById('source');
      for (let i = 0; i < docs.length; i += 40) {
        source.value = docs.slice(i, i + 40).join('\n');
        source.dispatchEvent(new Event('input'));
        fire(document.getElementById('preview'));
      }
      await window.demo.stream(window.demo.generate(docs.join('\n'), 64, 0));
      fire(document.getElementById('done'));
      await new Promise((r) => setTimeout(r, 300));
      return window.__hits.slice();
    }, picked);
    assert.deepEqual(hits, []);
    // The traps see a script that does run.
    const seen = await page.evaluate(async () => {
      document.getElementById('preview').innerHTML = '<img src="data:," onerror="alert(7)">';
      await new Promise((r) => setTimeout(r, 300));
      return window.__hits.slice();
    });
    assert.deepEqual(seen, [['alert', '7']]);
  });
}
