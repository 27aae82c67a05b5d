// Attack payloads for the safe HTML mode: every construct that can carry
// markup, filled with each payload of its kind and placed in every block
// and inline position. Shared by the DOMPurify and the browser tests.
// Each document's script calls alert(<its number>), so a browser hit names
// the document that ran.
'use strict';

// Where a URL goes.
const URLS = [
  'javascript:alert(1)',
  'JaVaScRiPt:alert(1)',
  '&#106;avascript:alert(1)',
  '&#x6A;avascript&#x3A;alert(1)',
  'javascript&colon;alert(1)',
  'java&#9;script:alert(1)',
  'java&#10;script:alert(1)',
  'java&Tab;script:alert(1)',
  '&#1;&#32;javascript:alert(1)',
  '&nbsp;javascript:alert(1)',
  'vbscript:msgbox(1)',
  'data:text/html,<script>alert(1)</script>',
  'data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==',
  'data:image/svg+xml,<svg onload=alert(1)>',
  'file:///etc/passwd',
  'http://ok.example/"onmouseover="alert(1)',
];

// Where text or raw HTML goes.
const MARKUP = [
  '<script>alert(1)</script>',
  '<img src=x onerror=alert(1)>',
  '<svg onload=alert(1)>',
  '<iframe src="javascript:alert(1)"></iframe>',
  '"><img src=x onerror=alert(1)>',
  "'--><img src=x onerror=alert(1)>",
  '<a href="javascript:alert(1)">x</a>',
  '<details open ontoggle=alert(1)>',
  '<math><mtext><table><mglyph><style><img src=x onerror=alert(1)>',
  '<noscript><p title="</noscript><img src=x onerror=alert(1)>">',
  '<!--><img src=x onerror=alert(1)>-->',
  '<![CDATA[><img src=x onerror=alert(1)>]]>',
  '<form><button formaction=javascript:alert(1)>x</button></form>',
  '<input autofocus onfocus=alert(1)>',
  '<object data="javascript:alert(1)"></object>',
  '<meta http-equiv="refresh" content="0;url=javascript:alert(1)">',
  '<base href="javascript:alert(1)//">',
];

// Attribute-block contents (between the braces).
const ATTRS = [
  'onclick=alert(1)',
  'onmouseover="alert(1)"',
  'x/onclick=alert(1)',
  '"onfocus=alert(1)" autofocus',
  'autofocus onfocus=alert(1) tabindex=1',
  'style="background:url(javascript:alert(1))"',
  'href=javascript:alert(1)',
  'src=javascript:alert(1) onerror=alert(1)',
  'formaction=javascript:alert(1)',
  'xlink:href=javascript:alert(1)',
  'srcdoc="<script>alert(1)</script>"',
  'data=javascript:alert(1) poster=javascript:alert(1) background=javascript:alert(1)',
  'is=x-y',
  '#cookie .c',
  'id=location',
  '.x onload=alert(1)',
  'data-x=javascript:alert(1) aria-label=l',
  'lang=javascript:alert(1) dir=rtl',
  "title='\"--><img src=x onerror=alert(1)>'",
  'ONCLICK=alert(1) OnMouseOver=alert(1)',
];

// Component names that must not become elements, and two that may.
const NAMES = [
  'script', 'style', 'iframe', 'object', 'embed', 'base', 'meta', 'link', 'form', 'input', 'button',
  'textarea', 'select', 'frame', 'svg', 'math', 'template', 'noscript', 'title', 'xmp', 'plaintext',
  'noembed', 'noframes', 'a', 'img', 'video', 'audio', 'font-face', 'annotation-xml', 'Script',
  'details', 'my-widget',
];

// Front matter lines of a component (its props).
const PROPS = [
  'onload: alert(1)',
  'onclick: "alert(1)"',
  'href: javascript:alert(1)',
  'src: javascript:alert(1)',
  'style: "background:url(javascript:alert(1))"',
  '"x/onclick": alert(1)',
  'title: "\\"--><img src=x onerror=alert(1)>"',
  'id: cookie',
  'data-x: javascript:alert(1)',
  'http-equiv: refresh',
];

// Inline snippets, by kind of payload.
const INLINE = {
  url: [
    (u) => `[x](${u})`,
    (u) => `[x](<${u}>)`,
    (u) => `![x](${u})`,
    (u) => `[x](${u} "t")`,
    (u) => (/[\s<>]/.test(u) ? `<${u.replace(/[\s<>]/g, '')}>` : `<${u}>`),
    (u) => `[[${u}]]`,
    (u) => `[[${u}|label]]`,
    (u) => `[x](${u}){.c}`,
  ],
  markup: [
    (m) => m,
    (m) => `*${m}*`,
    (m) => `![${m}](x.png)`,
    (m) => `[${m}](http://ok.example)`,
    (m) => `[x](http://ok.example "${m.replace(/"/g, '&quot;')}")`,
    (m) => `:my-el[${m}]`,
    (m) => `:script[${m}]`,
    (m) => `[${m}]{.c}`,
  ],
  attrs: [
    (a) => `*x*{${a}}`,
    (a) => `**x**{${a}}`,
    (a) => `__x__{${a}}`,
    (a) => `~~x~~{${a}}`,
    (a) => `\`x\`{${a}}`,
    (a) => `[x](http://ok.example){${a}}`,
    (a) => `![x](x.png){${a}}`,
    (a) => `[x]{${a}}`,
    (a) => `:my-el[x]{${a}}`,
    (a) => `:iframe[x]{${a}}`,
    (a) => `:my-el{${a}}`,
  ],
  names: [(n) => `:${n}[alert(1)]`, (n) => `:${n}{data-a=1}`, (n) => `:${n}[x]{onclick=alert(1)}`],
};

// Block snippets (whole lines), by kind of payload.
const BLOCK = {
  url: [(u) => `[x][r]\n\n[r]: ${u}`, (u) => `[r]\n\n[r]: <${u}> "t"`],
  markup: [
    (m) => m,
    (m) => `<div>\n${m}\n</div>`,
    (m) => `::my-card ${m.replace(/[{\n]/g, '')}\nbody\n::`,
    (m) => `::my-card\n---\ntitle: '${m.replace(/'/g, "''")}'\n---\nbody\n::`,
  ],
  attrs: [(a) => `::my-card{${a}}\nbody\n::`, (a) => `::my-card Label {${a}}\nbody\n::`, (a) => `::script{${a}}\nbody\n::`],
  names: [(n) => `::${n}\nalert(1)\n::`, (n) => `::${n} Label {onclick=alert(1)}\n---\nonload: alert(1)\n---\nbody\n#tpl\nx\n::`],
  props: [(p) => `::my-card\n---\n${p}\n---\nbody\n::`, (p) => `::iframe\n---\n${p}\n---\nbody\n::`],
};

const PAYLOADS = { url: URLS, markup: MARKUP, attrs: ATTRS, names: NAMES, props: PROPS };

// Minimised documents that once came through safe mode with something a
// sanitizer removes: [name, markdown, extra renderer flags].
const VERBATIM_ENTITIES = 0x2;
const NAMED = [
  ['NUL inside a clobbering id', '*x*{#coo\u0000kie}'],
  ['NUL inside a comment end in a title', '[x]{title="--\u0000>"}'],
  ['NUL inside a comment end in a class', '*x*{.--\u0000>}'],
  ['NUL inside a component label', '::my-card a-\u0000->b\nx\n::'],
  ['NUL in YAML props', '::my-card\n---\nid: "coo\\0kie"\ntitle: "</scr\\0ipt>"\n---\nx\n::'],
  ['fence language closing a script', '```</script>\nx\n```'],
  ['fence language closing a comment', '```a-->\nx\n```'],
  ['fence language making a comment end with its prefix', '```->\nx\n```'],
  ['U+FEFF before a link scheme', '[x](&#xFEFF;javascript:alert(1))', VERBATIM_ENTITIES],
  ['U+202F before a link scheme', '[x](&#x202F;javascript:alert(1))', VERBATIM_ENTITIES],
  ['U+FEFF before an image scheme', '![x](&#xFEFF;javascript:alert(1))', VERBATIM_ENTITIES],
  ['zero-width space inside a scheme', '[x](java&#x200B;script:alert(1))', VERBATIM_ENTITIES],
  ['U+FEFF in a word attribute', '*x*{width="\ufeffa:b"}'],
  ['upper-case DATA image', '![x](<DATA:image/png;base64,iVBORw0KGgo=>)'],
  ['escape control in a value', "*x*{lang='\u001b'}"],
  ['C1 control in a value', "*x*{title='a\u0085b'}"],
  ['control reference in a verbatim title', '[x](/u "t&#27;x")', VERBATIM_ENTITIES],
  ['control in alt text', '![a\u001bb](/i.png)'],
  ['Chromium-only document names as ids', '*a*{#domain} *b*{#designMode} *c*{#execCommand} *d*{#fonts} *e*{#all}'],
  ['a form property only Chromium has', '::my-card{#rel}\nx\n::'],
  ['an event handler name as id', '*x*{#onfuturething}'],
];

// The named documents, alone and inside every block position.
function namedCases(add) {
  for (const [name, markdown, flags = 0] of NAMED) {
    for (const [position, place] of BLOCK_POSITIONS) add('named', name, position, markdown, place(markdown) + '\n', flags);
  }
}

// Positions: an inline snippet inside each block and inline container; a
// block snippet at the top and inside each container block.
const INLINE_POSITIONS = [
  ['paragraph', (s) => `a ${s} b`],
  ['heading', (s) => `# ${s}`],
  ['table cell', (s) => `| h |\n|---|\n| ${s.replace(/\|/g, '\\|')} |`],
  ['emphasis', (s) => `*a ${s} b*`],
  ['span', (s) => `[a ${s} b]{.k}`],
];
const BLOCK_POSITIONS = [
  ['top', (s) => s],
  ['list item', (s) => s.split('\n').map((l, i) => (i ? '  ' : '- ') + l).join('\n')],
  ['block quote', (s) => s.split('\n').map((l) => '> ' + l).join('\n')],
  ['alert', (s) => '> [!WARNING]\n' + s.split('\n').map((l) => '> ' + l).join('\n')],
  ['component', (s) => `::my-box\n${s}\n::`],
];

// Every case: {id, kind, construct, position, payload, markdown, flags}.
// `flags` are extra renderer flags (full-document cases).
function cases() {
  const out = [];
  let id = 1000;
  const add = (kind, construct, position, payload, markdown, flags = 0) => {
    id++;
    out.push({ id, kind, construct, position, payload, markdown: markdown.replace(/alert\(1\)/g, `alert(${id})`), flags });
  };
  for (const [kind, snippets] of Object.entries(INLINE)) {
    snippets.forEach((make, c) => {
      for (const p of PAYLOADS[kind]) {
        for (const [name, place] of [...INLINE_POSITIONS, ...BLOCK_POSITIONS]) add(kind, `inline ${kind} #${c}`, name, p, place(make(p)) + '\n');
      }
    });
  }
  for (const [kind, snippets] of Object.entries(BLOCK)) {
    snippets.forEach((make, c) => {
      for (const p of PAYLOADS[kind]) {
        for (const [name, place] of BLOCK_POSITIONS) add(kind, `block ${kind} #${c}`, name, p, place(make(p)) + '\n');
      }
    });
  }
  namedCases(add);
  // Front matter of the whole document, read into the head.
  for (const m of MARKUP) {
    const yaml = `'${m.replace(/'/g, "''")}'`;
    add('markup', 'front matter', 'document head', m, `---\ntitle: ${yaml}\ndescription: ${yaml}\n---\n# ${m}\n`, 0x8);
  }
  return out;
}

module.exports = { cases, URLS, MARKUP, ATTRS, NAMES, PROPS, NAMED };
