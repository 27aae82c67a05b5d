// The JavaScript hooks and their string options: highlight, rewriteUrl,
// externalLinks and headingIdPrefix.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const hljs = require('highlight.js');
const vorn = require('../..');

const CODE = '```js extra words\nconst a = "<b>" && 1;\n```\n\n    indented <x>\n\n```\nplain & simple\n```\n\n~~~py\nx = 1\n~~~\n';

test('highlight gets each code block once, unescaped, with its language and info string', () => {
  const calls = [];
  vorn.renderToHtml(CODE, { highlight(...args) { calls.push(args); } });
  assert.deepEqual(calls, [
    ['const a = "<b>" && 1;\n', 'js', 'js extra words'],
    ['indented <x>\n', '', ''],
    ['plain & simple\n', '', ''],
    ['x = 1\n', 'py', 'py'],
  ]);
});

test('a returned string is the inner HTML; undefined and null keep the escaped code', () => {
  const rows = [
    [() => undefined, vorn.renderToHtml(CODE)],
    [() => null, vorn.renderToHtml(CODE)],
    [(code, lang) => (lang === 'py' ? '<i>py</i>' : undefined),
      vorn.renderToHtml(CODE).replace('<code class="language-py">x = 1\n', '<code class="language-py"><i>py</i>')],
    [() => '', vorn.renderToHtml(CODE).replace(/(<code[^>]*>)[^<]*/g, '$1')],
  ];
  for (const [highlight, expected] of rows) assert.equal(vorn.renderToHtml(CODE, { highlight }), expected);
});

test('a real highlighter: highlight.js output is written as it returns it', () => {
  const md = '```js\nconst a = "<b>";\n```\n\n```\nno language\n```\n';
  const html = vorn.renderToHtml(md, {
    highlight: (code, lang) => (lang && hljs.getLanguage(lang) ? hljs.highlight(code, { language: lang }).value : undefined),
  });
  const expected = hljs.highlight('const a = "<b>";\n', { language: 'js' }).value;
  assert.equal(html, `<pre><code class="language-js">${expected}</code></pre>\n<pre><code>no language\n</code></pre>\n`);
  assert.match(expected, /hljs-keyword/);
});

test('a throw propagates unchanged and nothing is returned', () => {
  const boom = new RangeError('boom');
  let calls = 0;
  assert.throws(() => vorn.renderToHtml(CODE, { highlight() { calls++; throw boom; } }), (err) => err === boom);
  assert.equal(calls, 1, 'the render stops at the first throw');
  assert.throws(() => vorn.renderToHtml(CODE, { highlight: () => 42 }),
    (err) => err instanceof TypeError && err.code === 'VORN_INVALID_HOOK_RESULT');
  assert.throws(() => vorn.renderToHtml('[a](b)', { rewriteUrl() { throw boom; } }), (err) => err === boom);
});

test('highlight works with Buffer input, heal, fullDocument, safe mode and the Meta trailer', () => {
  const hl = (code, lang) => `<b>${lang}:${code.trim()}</b>`;
  const md = '```py\nx<1\n```\n';
  assert.equal(vorn.renderToHtml(Buffer.from(md), { highlight: hl }), '<pre><code class="language-py"><b>py:x<1</b></code></pre>\n');
  assert.equal(vorn.renderToHtml('```py\nx<1', { highlight: hl, heal: true }), '<pre><code class="language-py"><b>py:x<1</b></code></pre>\n');
  assert.match(vorn.renderToHtml(md, { highlight: hl, fullDocument: true }), /<body>\n<pre><code class="language-py"><b>py:x<1<\/b><\/code><\/pre>\n<\/body>/);
  // Safe mode leaves the hook's output to the caller.
  assert.equal(vorn.renderToHtml(md, { highlight: () => '<img src=x onerror=1>', safe: true }),
    '<pre><code class="language-py"><img src=x onerror=1></code></pre>\n');
  const buf = vorn.renderToHtmlMeta('# T\n\n' + md, { highlight: hl });
  const nul = buf.indexOf(0);
  const [rec] = JSON.parse(buf.subarray(nul + 1));
  assert.equal(buf.subarray(rec.s, rec.e).toString(), '<b>py:x<1</b>');
});

test('rewriteUrl sees every kind of destination, decoded, and undefined keeps it', () => {
  const md = '[l](/a&amp;b) ![i](p.png) <https://auto.example> [[Page]] [r]\n\n[r]: /ref\n';
  const seen = [];
  const html = vorn.renderToHtml(md, { rewriteUrl(url, kind) { seen.push([url, kind]); return kind === 'link' ? undefined : `/${kind}/${url}`; } });
  assert.deepEqual(seen, [['/a&b', 'link'], ['p.png', 'image'], ['https://auto.example', 'autolink'], ['Page', 'wikilink'], ['/ref', 'definition']]);
  assert.equal(html, '<p><a href="/a&amp;b">l</a> <img src="/image/p.png" alt="i"> <a href="/autolink/https://auto.example">https://auto.example</a> ' +
    '<x-wikilink data-target="/wikilink/Page">Page</x-wikilink> <a href="/definition//ref">r</a></p>\n');
});

test('a destination from a reference definition is of kind definition, for links and images alike', () => {
  const md = '[a][r] ![i][r] [r] [x](/in) [e][ext] ![o][ext]\n\n[r]: /ref "T"\n[ext]: https://x.example\n';
  const seen = [];
  const rewriteUrl = (url, kind) => { seen.push([url, kind]); return kind === 'definition' && url === '/ref' ? '/d/ref' : undefined; };
  const options = { rewriteUrl, externalLinks: { target: '_blank' } };
  assert.equal(vorn.renderToHtml(md, options), '<p><a href="/d/ref" title="T">a</a> <img src="/d/ref" alt="i" title="T"> ' +
    '<a href="/d/ref" title="T">r</a> <a href="/in">x</a> <a href="https://x.example" target="_blank">e</a> <img src="https://x.example" alt="o"></p>\n');
  assert.deepEqual(seen.map((k) => k[1]), ['definition', 'definition', 'definition', 'link', 'definition', 'definition']);
  // The tree: the same URLs, and the external attributes on the link only.
  assert.deepEqual(JSON.parse(vorn.renderToAST(md, options)).nodes, [['p', {},
    ['a', { href: '/d/ref', title: 'T' }, 'a'], ' ', ['img', { src: '/d/ref', alt: 'i', title: 'T' }], ' ',
    ['a', { href: '/d/ref', title: 'T' }, 'r'], ' ', ['a', { href: '/in' }, 'x'], ' ',
    ['a', { href: 'https://x.example', target: '_blank' }, 'e'], ' ', ['img', { src: 'https://x.example', alt: 'o' }]]]);
  // Without a hook a reference link renders as it always has.
  assert.equal(vorn.renderToHtml('[a][r]\n\n[r]: /ref\n'), '<p><a href="/ref">a</a></p>\n');
});

test('safe mode checks the rewritten URL, not the original', () => {
  const rewriteUrl = (url) => (url === '/ok' ? 'javascript:alert(1)' : url === 'javascript:x' ? '/fine' : undefined);
  assert.equal(vorn.renderToHtml('[a](/ok) [b](javascript:x)', { safe: true, rewriteUrl }), '<p><a href="">a</a> <a href="/fine">b</a></p>\n');
});

test('externalLinks marks links with a scheme or "//" only', () => {
  const ext = { externalLinks: { target: '_blank', rel: 'noopener noreferrer' } };
  const attrs = ' target="_blank" rel="noopener noreferrer"';
  const rows = [
    ['[a](https://a.example)', `<a href="https://a.example"${attrs}>a</a>`],
    ['[a](//cdn.example/x)', `<a href="//cdn.example/x"${attrs}>a</a>`],
    ['[a](mailto:x@y.example)', `<a href="mailto:x@y.example"${attrs}>a</a>`],
    ['<https://auto.example>', `<a href="https://auto.example"${attrs}>https://auto.example</a>`],
    ['[a](/local)', '<a href="/local">a</a>'],
    ['[a](page.html)', '<a href="page.html">a</a>'],
    ['[a](#top)', '<a href="#top">a</a>'],
    ['[a](https://a.example){target=_self .c}', `<a href="https://a.example"${attrs} class="c">a</a>`],
  ];
  for (const [md, html] of rows) assert.equal(vorn.renderToHtml(md, ext), `<p>${html}</p>\n`, md);
  assert.equal(vorn.renderToHtml('[a](https://a.example)', { externalLinks: { rel: 'nofollow' } }),
    '<p><a href="https://a.example" rel="nofollow">a</a></p>\n');
  // The test is made on the URL as written out, after rewriteUrl.
  assert.equal(vorn.renderToHtml('[a](/go)', { ...ext, rewriteUrl: () => 'https://elsewhere.example' }),
    `<p><a href="https://elsewhere.example"${attrs}>a</a></p>\n`);
});

test('headingIdPrefix is written before every id and its anchor', () => {
  assert.equal(vorn.renderToHtml('# Hi\n# Hi {#own}\n# Hi', { headingAnchors: true, headingIdPrefix: 'user-content-' }),
    '<h1 id="user-content-hi"><a class="anchor" href="#user-content-hi" aria-hidden="true"></a>Hi</h1>\n' +
    '<h1 id="user-content-own"><a class="anchor" href="#user-content-own" aria-hidden="true"></a>Hi</h1>\n' +
    '<h1 id="user-content-hi-1"><a class="anchor" href="#user-content-hi-1" aria-hidden="true"></a>Hi</h1>\n');
  // With the prefix safe mode's clobbering rule no longer bites.
  assert.equal(vorn.renderToHtml('# Cookie', { headingIds: true, safe: true, headingIdPrefix: 'h-' }), '<h1 id="h-cookie">Cookie</h1>\n');
});

test('hook options are checked by name and type', () => {
  const bad = [
    [{ highlight: 'x' }, /option "highlight" must be a function/],
    [{ rewriteUrl: 1 }, /option "rewriteUrl" must be a function/],
    [{ externalLinks: 'x' }, /option "externalLinks" must be an object/],
    [{ externalLinks: { target: 1 } }, /option "externalLinks.target" must be a string/],
    [{ externalLinks: { tgt: 'x' } }, /unknown option "externalLinks.tgt"/],
    [{ headingIdPrefix: null }, /option "headingIdPrefix" must be a string/],
  ];
  for (const [options, message] of bad) assert.throws(() => vorn.renderToHtml('x', options), message);
  assert.throws(() => vorn.renderToText('x', { highlight() {} }), /unknown option "highlight"/);
  assert.throws(() => vorn.createStream('html', { highlight: 'x' }), /option "highlight" must be a function/);
  assert.throws(() => vorn.createStream('ansi', { highlight() {} }), /unknown option "highlight"/);
});

test('the AST and the metadata take rewriteUrl, externalLinks and headingIdPrefix as the HTML does', () => {
  const options = {
    headingIds: true, headingIdPrefix: 'p-', externalLinks: { target: '_blank', rel: 'noopener' },
    rewriteUrl: (url, kind) => (kind === 'image' ? `/cdn/${url}` : kind === 'wikilink' ? `/w/${url}` : undefined),
  };
  const md = '# Hi {#own .c}\n# Hi\n\n[a](https://x.example) [b](/loc) ![i](p.png) [[W]]\n';
  assert.deepEqual(JSON.parse(vorn.renderToAST(md, options)).nodes, [
    ['h1', { id: 'p-own', class: 'c' }, 'Hi'],
    ['h1', { id: 'p-hi' }, 'Hi'],
    ['p', {}, ['a', { href: 'https://x.example', target: '_blank', rel: 'noopener' }, 'a'], ' ',
      ['a', { href: '/loc' }, 'b'], ' ', ['img', { src: '/cdn/p.png', alt: 'i' }], ' ', ['wikilink', { target: '/w/W' }, 'W']],
  ]);
  assert.deepEqual(JSON.parse(vorn.renderToMeta(md, { headingIds: true, headingIdPrefix: 'p-' })).headings.map((h) => h.id),
    ['p-own', 'p-hi']);
  const boom = new Error('boom');
  assert.throws(() => vorn.renderToAST('[a](b)', { rewriteUrl() { throw boom; } }), (err) => err === boom);
});

test('highlight gets the right language and info string however many a document repeats', () => {
  // More distinct values than are kept made at once, one longer than a short string, and infos
  // that share a language: each call must still see its own block's strings.
  const langs = ['a', 'bb', 'c++', 'd-1', 'e.f', 'g_h', 'i', 'jj', 'k', 'l', 'm'.repeat(40), 'ñ'];
  const blocks = [];
  for (let round = 0; round < 3; round++) {
    for (const [k, lang] of langs.entries()) blocks.push([lang, k % 2 ? `${lang} more ${round}` : lang]);
  }
  const md = blocks.map(([, info], k) => '```' + info + '\ncode ' + k + '\n```\n').join('\n');
  const calls = [];
  vorn.renderToHtml(md, { highlight(...args) { calls.push(args); } });
  assert.deepEqual(calls, blocks.map(([lang, info], k) => [`code ${k}\n`, lang, info]));
});

test('highlight gets long code unescaped and a long result replaces it whole', () => {
  // Longer than the renderer's output buffer, after output still buffered, and full of the
  // characters that are escaped (a reference written as text among them).
  const code = 'if (a < b && c > "d") e = \'&lt;\' & f;\n'.repeat(400) + 'tail &';
  for (const before of ['', 'para', 'x'.repeat(4090), 'y'.repeat(5000)]) {
    const md = (before ? before + '\n\n' : '') + '```js\n' + code + '\n```\n\nafter\n';
    const plain = vorn.renderToHtml(md);
    const seen = [];
    assert.equal(vorn.renderToHtml(md, { highlight: (c) => void seen.push(c) }), plain);
    assert.deepEqual(seen, [code + '\n']);
    const long = '<span>' + 'z'.repeat(9000) + '</span>';
    assert.equal(vorn.renderToHtml(md, { highlight: () => long }),
      (before ? `<p>${before}</p>\n` : '') + `<pre><code class="language-js">${long}</code></pre>\n<p>after</p>\n`);
  }
});
