// Safe HTML, judged by a real browser: headless Chromium (the system's own,
// found on PATH or through VORN_CHROMIUM; never downloaded) loads the
// safe-mode output of every payload case in pages whose alert, confirm,
// prompt, print, fetch, XMLHttpRequest, string timers and document.write are
// trapped, fires click, mouseover, focus, load and error on every element,
// follows no link (only javascript: links, which run in the page), lets no
// request leave the page, and must record nothing.
// VORN_BROWSER_DEFAULT=1 runs the same cases in the default mode instead and
// prints what executes there (it does not fail).
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const vorn = require('../..');
const { cases } = require('./safe_payloads');
const { findChromium } = require('./support/chromium');

const chromium = findChromium();
const defaultMode = process.env.VORN_BROWSER_DEFAULT === '1';
const ORIGIN = 'http://vorn.invalid';

// Runs first in every page: every way a payload could show itself is
// recorded in window.__hits instead of acting.
const TRAPS = `<script>
(() => {
  const hits = (window.__hits = []);
  const hit = (kind, arg) => hits.push([kind, String(arg)]);
  for (const k of ['alert', 'confirm', 'prompt', 'print']) window[k] = (a) => hit(k, a);
  window.fetch = (u) => { hit('fetch', u); return new Promise(() => {}); };
  XMLHttpRequest.prototype.open = function (m, u) { hit('XMLHttpRequest', u); };
  XMLHttpRequest.prototype.send = function () { hit('XMLHttpRequest', 'send'); };
  for (const k of ['setTimeout', 'setInterval']) {
    const real = window[k].bind(window);
    window[k] = (f, ...rest) => (typeof f === 'string' ? (hit(k, f), 0) : real(f, ...rest));
  }
  window.__realTimeout = setTimeout;
  document.write = document.writeln = (s) => hit('document.write', s);
  // No link is followed; a javascript: link (as the browser itself parses
  // it) is let through, so that it runs into the traps if it can.
  addEventListener('click', (e) => {
    const a = e.target.closest && e.target.closest('a[href], area[href]');
    if (a && a.protocol !== 'javascript:') e.preventDefault();
  }, true);
})();
</script>`;

// Fires every event on every element, gives scripts and loads time, and
// returns the hits.
async function provoke(page) {
  return page.evaluate(async () => {
    for (const el of document.querySelectorAll('body *')) {
      for (const type of ['click', 'mouseover', 'focus', 'load', 'error']) {
        const mouse = type === 'click' || type === 'mouseover';
        el.dispatchEvent(mouse ? new MouseEvent(type, { bubbles: true, cancelable: true }) : new Event(type));
      }
      if (typeof el.focus === 'function') el.focus();
    }
    await new Promise((r) => window.__realTimeout(r, 250));
    return window.__hits;
  });
}

// A tab that loads pages made by the test and nothing else: every other
// request and navigation is refused. Native dialogs (from frames the traps
// cannot reach) are recorded too.
async function openTab(browser) {
  const page = await browser.newPage();
  const tab = { page, pages: new Map(), dialogs: [], n: 0 };
  page.on('dialog', (d) => {
    tab.dialogs.push(['dialog', d.message()]);
    d.dismiss().catch(() => {});
  });
  await page.setRequestInterception(true);
  page.on('request', (req) => {
    // Each page is served once: a link back to it does not reload it.
    const body = tab.pages.get(req.url());
    tab.pages.delete(req.url());
    if (body !== undefined) req.respond({ status: 200, contentType: 'text/html; charset=utf-8', body }).catch(() => {});
    else req.abort().catch(() => {});
  });
  return tab;
}

// Loads `html` (traps included) in the tab, provokes it and returns the hits.
async function load(tab, html) {
  const url = `${ORIGIN}/page-${tab.n++}`;
  tab.pages.set(url, html);
  tab.dialogs = [];
  await tab.page.goto(url, { waitUntil: 'load', timeout: 30000 });
  let hits;
  try {
    hits = await provoke(tab.page);
  } catch (err) {
    // A payload that navigated the page away has run as surely as an alert.
    hits = [['navigation', err.message]];
  }
  return hits.concat(tab.dialogs);
}

function frame(body) {
  return `<!DOCTYPE html><html><head><meta charset="utf-8">${TRAPS}</head><body>${body}</body></html>`;
}

// A full document gets the traps spliced into its own head.
function frameDocument(html) {
  return html.replace('<head>\n', `<head>\n${TRAPS}`);
}

async function launch() {
  const puppeteer = require('puppeteer-core');
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vorn-chromium-'));
  const args = [
    '--headless',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    `--user-data-dir=${profile}`,
  ];
  // Chromium refuses to start as root with its sandbox on.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  args.push('about:blank');
  const browser = await puppeteer.launch({ executablePath: chromium, ignoreDefaultArgs: true, args, pipe: true });
  return { browser, profile };
}

// The hits of every case, with the case each hit names.
async function runCases(flagsFor, batchSize, keep = () => true) {
  const all = cases().filter(keep);
  const { browser, profile } = await launch();
  const byId = new Map(all.map((c) => [String(c.id), c]));
  const found = [];
  try {
    const fragments = all.filter((c) => !(flagsFor(c) & vorn.flags.HTML_FULL_DOCUMENT));
    const documents = all.filter((c) => flagsFor(c) & vorn.flags.HTML_FULL_DOCUMENT);
    const pages = [];
    for (let i = 0; i < fragments.length; i += batchSize) {
      const batch = fragments.slice(i, i + batchSize);
      pages.push({ batch, html: frame(batch.map((c) => `<div>${vorn.renderToHtml(c.markdown, flagsFor(c))}</div>`).join('\n')) });
    }
    for (const c of documents) pages.push({ batch: [c], html: frameDocument(vorn.renderToHtml(c.markdown, flagsFor(c))) });
    // A few pages at a time keep the run short without loading the machine.
    let next = 0;
    const worker = async () => {
      let tab = await openTab(browser);
      while (next < pages.length) {
        const n = next++;
        const { batch, html } = pages[n];
        let hits;
        try {
          hits = await load(tab, html);
        } catch (err) {
          // A page that never finished loading: record it, start a fresh tab.
          hits = [['load failure', err.message]];
          await tab.page.close().catch(() => {});
          tab = await openTab(browser);
        }
        for (const [kind, arg] of hits) {
          const c = byId.get(arg) || (batch.length === 1 ? batch[0] : null);
          found.push({ kind, arg, c });
        }
      }
    };
    await Promise.all([worker(), worker(), worker(), worker()]);
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
  return { all, found };
}

if (!chromium) {
  test('browser test of the safe mode', { skip: 'Chromium not found (PATH or VORN_CHROMIUM): browser test skipped' }, () => {});
} else if (!defaultMode) {
  test('no payload runs in Chromium in safe mode', { timeout: 600000 }, async () => {
    const { all, found } = await runCases((c) => vorn.flags.HTML_SAFE | c.flags, 150);
    assert.ok(all.length > 5000);
    const lines = found.map((f) => `${f.kind}(${f.arg}) from ${f.c ? `${f.c.construct} in ${f.c.position}: ${JSON.stringify(f.c.markdown)}` : 'an unknown case'}`);
    assert.equal(found.length, 0, lines.slice(0, 20).join('\n'));
  });

  test('the browser judge sees a payload that runs', { timeout: 120000 }, async () => {
    const { browser, profile } = await launch();
    try {
      const html = vorn.renderToHtml('<img src=x onerror=alert(7)> [a](javascript:alert(8)) *x*{onmouseover=alert(9)}\n', 0);
      const hits = await load(await openTab(browser), frame(html));
      for (const n of ['7', '8', '9']) assert.ok(hits.some(([, arg]) => arg === n), `payload ${n} not seen: ${JSON.stringify(hits)}`);
    } finally {
      await browser.close();
      fs.rmSync(profile, { recursive: true, force: true });
    }
  });
} else {
  test('default mode: what runs in Chromium (report)', { timeout: 1800000 }, async () => {
    // One case per page, so that one payload cannot hide another; every
    // construct and payload, in one position each (a paragraph or the top).
    const { all, found } = await runCases((c) => c.flags, 1, (c) => ['paragraph', 'top', 'document head'].includes(c.position));
    const summary = new Map();
    for (const f of found) {
      const key = f.c ? `${f.c.kind}: ${f.c.construct} -> ${f.kind}` : `unattributed ${f.kind}`;
      const entry = summary.get(key) || { count: 0, example: f.c ? f.c.markdown : f.arg };
      entry.count++;
      summary.set(key, entry);
    }
    const ran = new Set(found.filter((f) => f.c).map((f) => f.c.id));
    console.log(`default mode: ${ran.size} of ${all.length} cases ran script in Chromium`);
    for (const [key, { count, example }] of [...summary].sort()) console.log(`${String(count).padStart(5)}  ${key}  e.g. ${JSON.stringify(example)}`);
    const payloads = new Map();
    for (const c of all.filter((c) => ran.has(c.id))) {
      const key = `${c.kind}: ${c.payload}`;
      payloads.set(key, (payloads.get(key) || 0) + 1);
    }
    console.log('by payload:');
    for (const [key, count] of [...payloads].sort()) console.log(`${String(count).padStart(5)}  ${key}`);
  });
}
