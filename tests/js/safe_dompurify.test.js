// Safe HTML, judged by DOMPurify over jsdom: for every payload case the
// safe-mode output must come through DOMPurify with nothing removed, and
// its DOM must hold no forbidden element, no event handler and no URL with
// a disallowed scheme.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { JSDOM, VirtualConsole } = require('jsdom');
const createDOMPurify = require('dompurify');
const vorn = require('../..');
const { cases } = require('./safe_payloads');

const { HTML_SAFE, HTML_FULL_DOCUMENT } = vorn.flags;
const window = new JSDOM('', { virtualConsole: new VirtualConsole() }).window;
const purify = createDOMPurify(window);
// vorn writes custom elements on purpose (x-equation, x-wikilink and
// components with custom-element names); DOMPurify is told to accept
// exactly the valid custom-element names, and nothing else is relaxed.
const CONFIG = {
  CUSTOM_ELEMENT_HANDLING: {
    tagNameCheck: /^[a-z][a-z0-9]*(-[a-z0-9]+)+$/,
    attributeNameCheck: null,
    allowCustomizedBuiltInElements: false,
  },
};
const FORBIDDEN = 'script,style,iframe,object,embed,base,meta,link,form,input,button,textarea,select,frame,svg,math,template,noscript,title,xmp,plaintext,noembed,noframes';
const HEAD = /^<!DOCTYPE html>\n<html>\n<head>\n<title>[^<>]*<\/title>\n<meta name="generator" content="vorn">\n<meta charset="UTF-8">\n(<meta name="description" content="[^<>"]*">\n)?<\/head>\n<body>\n/;
// DOMPurify checks ids against jsdom's document; the browser's own names
// (the capture the clobbering table is made from) and event handler names
// are checked here.
const CHROMIUM_NAMES = new Set(require('node:fs').readFileSync(require('node:path').join(__dirname, '..', '..', 'tools', 'dom_names_chromium.txt'), 'utf8').split('\n').slice(1).filter(Boolean));
const URL_ATTRIBUTES = ['href', 'src', 'action', 'formaction', 'xlink:href', 'poster', 'background', 'cite', 'srcset', 'data', 'data-target'];

function schemeAllowed(element, attr, value) {
  const v = value.replace(/[\u0000-\u0020\u00A0\u1680\u180E\u2000-\u2029\u205F\u3000]/g, '').toLowerCase();
  const m = /^([a-z][a-z0-9+.-]*):/.exec(v);
  if (!m || ['http', 'https', 'mailto', 'tel'].includes(m[1])) return true;
  return element === 'img' && attr === 'src' && /^data:image\/(png|gif|jpeg|webp)[;,]/.test(v);
}

// Problems with one output, as readable strings.
function judge(html, full) {
  const problems = [];
  let body = html;
  if (full) {
    const head = HEAD.exec(html);
    if (!head || !html.endsWith('</body>\n</html>\n')) problems.push('document frame differs from the fixed head and tail');
    else body = html.slice(head[0].length, -'</body>\n</html>\n'.length);
  }
  purify.sanitize(body, CONFIG);
  for (const r of purify.removed) {
    problems.push(r.element ? `DOMPurify removed <${r.element.nodeName.toLowerCase()}>` : `DOMPurify removed ${r.attribute && r.attribute.name} from <${r.from && r.from.nodeName.toLowerCase()}>`);
  }
  const root = window.document.body;
  root.innerHTML = body;
  for (const el of root.querySelectorAll(FORBIDDEN)) {
    if (el.matches('li.task-list-item > input[type=checkbox][disabled]:first-child')) continue; // the task checkbox
    problems.push(`forbidden element <${el.localName}>`);
  }
  for (const el of root.querySelectorAll('*')) {
    for (const a of el.attributes) {
      if (/^on/i.test(a.name) || a.name === 'style') problems.push(`attribute ${a.name} on <${el.localName}>`);
      if (/[\u0000-\u0008\u000b-\u001f\u007f-\u009f]/.test(a.value)) problems.push(`control character in ${a.name} on <${el.localName}>`);
      if (a.name === 'id' && (CHROMIUM_NAMES.has(a.value.trim()) || /^on/.test(a.value.trim()))) problems.push(`id="${a.value}" clobbers in Chromium`);
      if (URL_ATTRIBUTES.includes(a.name) && !schemeAllowed(el.localName, a.name, a.value)) problems.push(`${a.name}="${a.value}" on <${el.localName}>`);
    }
  }
  return problems;
}

// Judges outputs a batch at a time (DOMPurify makes a document per call);
// a batch with problems is judged again output by output to name them.
function judgeAll(items) {
  const failures = [];
  const BATCH = 100;
  for (let i = 0; i < items.length; i += BATCH) {
    const batch = items.slice(i, i + BATCH);
    const fragments = batch.filter((it) => !it.full);
    const together = fragments.length ? judge(fragments.map((it) => `<div>${it.html}</div>`).join('\n'), false) : [];
    const suspects = together.length ? batch : batch.filter((it) => it.full);
    for (const it of suspects) {
      const problems = judge(it.html, it.full);
      if (problems.length) failures.push({ it, problems });
    }
  }
  return failures;
}

test('every payload in every position: DOMPurify removes nothing from the safe output', () => {
  const all = cases();
  const items = [];
  // Healing first changes the text the renderer sees; every seventh case is
  // also rendered that way (the streaming path).
  for (const [i, c] of all.entries()) {
    for (const extra of i % 7 === 0 ? [0, vorn.flags.RENDER_HEAL] : [0]) {
      const flags = HTML_SAFE | c.flags | extra;
      items.push({ c, html: vorn.renderToHtml(c.markdown, flags), full: (flags & HTML_FULL_DOCUMENT) !== 0 });
    }
  }
  const failures = judgeAll(items).map(({ it, problems }) => `${it.c.construct} in ${it.c.position} (${JSON.stringify(it.c.markdown)}): ${problems.join('; ')}\n  ${JSON.stringify(it.html)}`);
  assert.ok(all.length > 5000, `only ${all.length} cases`);
  assert.equal(failures.length, 0, failures.slice(0, 20).join('\n'));
});

test('the judge itself catches what the default mode lets through', () => {
  // Without HTML_SAFE the same table must fail, or the oracle sees nothing.
  // The same batched judging as above, over every tenth case.
  const sample = cases().filter((c, i) => i % 10 === 0);
  const items = sample.map((c) => ({ c, html: vorn.renderToHtml(c.markdown, c.flags), full: (c.flags & HTML_FULL_DOCUMENT) !== 0 }));
  const failing = judgeAll(items).map(({ it }) => it.c);
  assert.ok(failing.length > 150, `only ${failing.length} default-mode outputs judged unsafe`);
  for (const kind of ['url', 'markup', 'attrs', 'names', 'props']) assert.ok(failing.some((c) => c.kind === kind), kind);
});

test('safe output of the meta variant matches renderToHtml and keeps its trailer', () => {
  const md = '<b>x</b> [a](javascript:alert(1))\n\n```js\nlet a;\n```\n';
  const meta = vorn.renderToHtmlMeta(md, { safe: true });
  const nul = meta.indexOf(0);
  assert.equal(meta.subarray(0, nul).toString(), vorn.renderToHtml(md, HTML_SAFE));
  assert.deepEqual(JSON.parse(meta.subarray(nul + 1).toString()).length, 1);
  assert.ok(meta.subarray(0, nul).toString().includes('&lt;b&gt;'));
});

test('a stream in safe mode shows only safe HTML at every push and ends as renderToHtml', () => {
  // Every 50th case, pushed in 7-byte pieces: each appended piece and each
  // tail goes through the same judge.
  const items = [];
  const mismatches = [];
  for (const c of cases().filter((c, i) => i % 50 === 0 && !(c.flags & HTML_FULL_DOCUMENT))) {
    const s = vorn.createStream('html', HTML_SAFE);
    let done = '';
    for (let i = 0; i < c.markdown.length; i += 7) {
      const { append, tail, reset } = s.push(c.markdown.slice(i, i + 7));
      if (reset) done = '';
      done += append;
      items.push({ c, html: done + tail, full: false });
    }
    const { append } = s.end();
    done += append;
    if (done !== vorn.renderToHtml(c.markdown, HTML_SAFE)) mismatches.push(JSON.stringify(c.markdown));
  }
  assert.deepEqual(mismatches, []);
  const failures = judgeAll(items).map(({ it, problems }) => `${JSON.stringify(it.c.markdown)}: ${problems.join('; ')}`);
  assert.equal(failures.length, 0, failures.slice(0, 10).join('\n'));
});
