// Source positions: every element's "pos" in the AST is where its text
// lies in the input, lines 1-based and columns in UTF-16 units; off by default.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const vorn = require('../..');
const examples = require('commonmark-spec').tests;

// Line start indexes of a JavaScript string, lines ended by \n, \r\n or \r.
function lineStarts(s) {
  const starts = [0];
  for (let i = 0; i < s.length; i++) {
    if (s[i] === '\n' || (s[i] === '\r' && s[i + 1] !== '\n')) starts.push(i + 1);
  }
  return starts;
}

// The [from, to) string indexes of a pos.
function bounds(starts, pos) {
  const [l1, c1, l2, c2] = pos;
  return [starts[l1 - 1] + c1 - 1, starts[l2 - 1] + c2];
}

// Text a node holds (children, a code block's code), whitespace dropped.
function ownText(node) {
  if (typeof node === 'string') return node;
  if (!Array.isArray(node)) return '';
  return node.slice(2).map(ownText).join('');
}

// Checks every element below `nodes`: inside its parent, after its previous
// sibling, its text a subsequence of its slice. Returns the elements seen.
function check(md, nodes, parent, where, parentTag = null) {
  const starts = lineStarts(md);
  let seen = 0;
  let prevEnd = parent ? parent[0] : 0;
  for (const node of nodes) {
    if (!Array.isArray(node) || node[0] === null || parentTag === 'pre') continue;
    const props = node[1];
    let range = parent;
    if (props.pos) {
      seen++;
      range = bounds(starts, props.pos);
      const label = `${where}: ${node[0]} ${JSON.stringify(props.pos)}`;
      // Only a cell the row lacks is empty.
      assert.ok((range[0] < range[1] || node[0] === 'td' || node[0] === 'th') && range[1] <= md.length, label);
      if (parent) assert.ok(range[0] >= parent[0] && range[1] <= parent[1], `${label} outside its parent`);
      assert.ok(range[0] >= prevEnd, `${label} overlaps its previous sibling`);
      prevEnd = range[1];
      const slice = md.slice(range[0], range[1]);
      // Letters and digits only: entity references and escapes are decoded.
      const want = ownText(node).replace(/[^A-Za-z0-9]/g, '');
      let at = 0;
      for (const ch of want) {
        at = slice.indexOf(ch, at);
        assert.ok(at >= 0, `${label}: ${JSON.stringify(slice)} lacks the text ${JSON.stringify(want)}`);
        at += ch.length;
      }
    } else if (!NO_POS.has(node[0])) {
      assert.fail(`${where}: ${node[0]} has no pos`);
    }
    seen += check(md, node.slice(2), range, where, node[0]);
  }
  return seen;
}

// The elements without a range of their own: a table's head and body, line
// breaks, raw inline HTML, footnote references and a code block's code element.
const NO_POS = new Set(['thead', 'tbody', 'br', 'html_inline', 'footnote_ref']);
// The inline elements, whose ranges the HTML does not write.
const INLINE = new Set(['em', 'strong', 'a', 'img', 'code', 'del', 'math', 'math-display',
  'wikilink', 'u', 'span', 'html_inline', 'footnote_ref']);

function ast(md, options) {
  return JSON.parse(vorn.renderToAST(md, options));
}

test('every CommonMark example: each element lies where its text is', () => {
  for (const dialect of ['commonmark', 'default']) {
    for (const ex of examples) {
      const tree = ast(ex.markdown, { sourcePositions: true, dialect });
      check(ex.markdown, tree.nodes, null, `example ${ex.number} (${dialect})`);
    }
  }
});

test('positions are off by default and change nothing else', () => {
  const strip = (nodes) => nodes.map((n) => {
    if (!Array.isArray(n)) return n;
    const { pos, ...rest } = n[1];
    return [n[0], rest, ...strip(n.slice(2))];
  });
  for (const ex of examples) {
    const off = vorn.renderToAST(ex.markdown);
    assert.ok(!off.includes('"pos"'), `example ${ex.number}`);
    const on = ast(ex.markdown, { sourcePositions: true });
    assert.deepEqual(strip(on.nodes), JSON.parse(off).nodes, `example ${ex.number}`);
  }
});

// [name, input, options, [tag, pos] of the blocks in document order]
const CASES = [
  ['CRLF line endings', '# a\r\n\r\nb\r\nc\r\n', {}, [['h1', [1, 1, 1, 3]], ['p', [3, 1, 4, 1]]]],
  ['lone CR line endings', 'a\rb\r\r- c\r', {}, [['p', [1, 1, 2, 1]], ['ul', [4, 1, 4, 3]], ['li', [4, 1, 4, 3]]]],
  ['byte-order mark not counted, as editors show it', '\uFEFF# a\n\nb\n', { skipBom: true },
    [['h1', [1, 1, 1, 3]], ['p', [3, 1, 3, 1]]]],
  ['tabs before code and after a quote mark', '\tcode\n\n>\ta\n', {},
    [['pre', [1, 2, 1, 5]], ['blockquote', [3, 1, 3, 3]], ['p', [3, 3, 3, 3]]]],
  ['non-BMP characters take two columns', '😀 x\n\n> é😀\n', {},
    [['p', [1, 1, 1, 4]], ['blockquote', [3, 1, 3, 5]], ['p', [3, 3, 3, 5]]]],
  ['wide characters past the first sixteen bytes of a line, among ASCII lines',
    '# abcdefghijklmnopqrstuvwxyz é\n\nplain ascii line\nand then ü, twenty bytes on\n\n- 😀 abcdefghijklmno\n', {},
    [['h1', [1, 1, 1, 30]], ['p', [3, 1, 4, 27]], ['ul', [6, 1, 6, 20]], ['li', [6, 1, 6, 20]]]],
  ['nested containers', '> - a\n>   - b\n>\n> c\n', {},
    [['blockquote', [1, 1, 4, 3]], ['ul', [1, 3, 2, 7]], ['li', [1, 3, 2, 7]], ['ul', [2, 5, 2, 7]],
      ['li', [2, 5, 2, 7]], ['p', [4, 3, 4, 3]]]],
  ['fenced code keeps its closing fence', '~~~\nx\n~~~\n', {}, [['pre', [1, 1, 3, 3]]]],
  ['table: its rows, and its cells without the blanks around them', '| a |  b |\n|---|---|\n| c |\n', {},
    [['table', [1, 1, 3, 5]], ['tr', [1, 1, 1, 10]], ['th', [1, 3, 1, 3]], ['th', [1, 8, 1, 8]],
      ['tr', [3, 1, 3, 5]], ['td', [3, 3, 3, 3]], ['td', [3, 6, 3, 6]]]],
  ['front matter and alert', '---\nt: 1\n---\n\n> [!NOTE]\n> x\n', {},
    [['frontmatter', [1, 1, 3, 3]], ['alert', [5, 1, 6, 3]], ['p', [6, 3, 6, 3]]]],
];

function blocks(nodes, out = []) {
  for (const n of nodes) {
    if (!Array.isArray(n)) continue;
    if (n[1].pos) out.push([n[0], n[1].pos]);
    blocks(n.slice(2), out);
  }
  return out;
}

test('positions of a table of cases', () => {
  for (const [name, md, options, want] of CASES) {
    const tree = ast(md, { sourcePositions: true, ...options });
    const got = blocks(tree.nodes);
    if (tree.frontmatter && Object.keys(tree.frontmatter).length) {
      // The document's front matter goes to its own field, without a node.
      assert.deepEqual(got, want.filter(([t]) => t !== 'frontmatter'), name);
    } else {
      assert.deepEqual(got, want, name);
    }
  }
});

// The (tag, pos) of every positioned block in an AST, and in an HTML string.
function astBlocks(nodes, out = []) {
  for (const n of nodes) {
    if (!Array.isArray(n) || n[0] === null) continue;
    if (n[1].pos && n[0] !== 'html_block' && !INLINE.has(n[0])) out.push(`${n[0] === 'alert' ? 'blockquote' : n[0]}@${n[1].pos.join(',')}`);
    astBlocks(n.slice(2), out);
  }
  return out;
}
function htmlBlocks(html) {
  return [...html.matchAll(/<(\w+)[^>]*? data-sourcepos="(\d+):(\d+)-(\d+):(\d+)"/g)]
    .map((m) => `${m[1]}@${m.slice(2).join(',')}`);
}

test('HTML data-sourcepos: the AST positions, and nothing else changes', () => {
  for (const dialect of ['commonmark', 'default']) {
    for (const ex of examples) {
      const where = `example ${ex.number} (${dialect})`;
      const on = vorn.renderToHtml(ex.markdown, { sourcePositions: true, dialect });
      const off = vorn.renderToHtml(ex.markdown, { dialect });
      assert.ok(!off.includes('data-sourcepos'), where);
      assert.equal(on.replace(/ data-sourcepos="[^"]*"/g, ''), off, where);
      const tree = ast(ex.markdown, { sourcePositions: true, dialect });
      assert.deepEqual(htmlBlocks(on), astBlocks(tree.nodes), where);
    }
  }
});

// [name, input, options, expected HTML]
const HTML_CASES = [
  ['the attribute goes where cmark puts it', '3. x\n\n```js\ny\n```\n\n***\n', {},
    '<ol start="3" data-sourcepos="1:1-1:4">\n<li data-sourcepos="1:1-1:4">x</li>\n</ol>\n' +
    '<pre data-sourcepos="3:1-5:3"><code class="language-js">y\n</code></pre>\n<hr data-sourcepos="7:1-7:3">\n'],
  ['task item, heading with an id', '- [x] a\n\n# T {#t}\n', {},
    '<ul data-sourcepos="1:1-1:7">\n<li class="task-list-item" data-sourcepos="1:1-1:7"><input type="checkbox" ' +
    'class="task-list-item-checkbox" disabled checked>a</li>\n</ul>\n<h1 id="t" data-sourcepos="3:1-3:8">T</h1>\n'],
  ['generated heading ids', '# A\n', { headingIds: true }, '<h1 id="a" data-sourcepos="1:1-1:3">A</h1>\n'],
  ['a contents list takes its paragraph\'s place, the other paragraphs keep theirs', '[[toc]]\n\n# A\n\nx\n',
    { toc: true }, '<ul class="toc" data-sourcepos="1:1-1:7">\n<li><a href="#a">A</a></li>\n</ul>\n' +
    '<h1 id="a" data-sourcepos="3:1-3:3">A</h1>\n<p data-sourcepos="5:1-5:1">x</p>\n'],
  ['a component, in safe mode too', '::card{.x}\nhi\n::\n', { safe: true },
    '<div data-component="card" class="x" data-sourcepos="1:1-2:2">\n<p data-sourcepos="2:1-2:2">hi</p>\n</div>\n'],
  ['table rows and cells', '| a |\n|:-|\n| b |\n', {},
    '<table data-sourcepos="1:1-3:5">\n<thead>\n<tr data-sourcepos="1:1-1:5">\n<th align="left" data-sourcepos="1:3-1:3">a</th>\n' +
    '</tr>\n</thead>\n<tbody>\n<tr data-sourcepos="3:1-3:5">\n<td align="left" data-sourcepos="3:3-3:3">b</td>\n</tr>\n</tbody>\n</table>\n'],
  ['an HTML block has no tag of its own', '<div>\nx\n</div>\n', {}, '<div>\nx\n</div>\n'],
  ['alert', '> [!NOTE]\n> x\n', {},
    '<blockquote class="alert alert-note" data-sourcepos="1:1-2:3">\n<p data-sourcepos="2:3-2:3">x</p>\n</blockquote>\n'],
  ['heal: positions of the healed text (its closing "**" counted)', '- b\n\n**a', { heal: true },
    '<ul data-sourcepos="1:1-1:3">\n<li data-sourcepos="1:1-1:3">b</li>\n</ul>\n<p data-sourcepos="3:1-3:5"><strong>a</strong></p>\n'],
];

test('HTML data-sourcepos: a table of cases', () => {
  for (const [name, md, options, want] of HTML_CASES) {
    assert.equal(vorn.renderToHtml(md, { sourcePositions: true, ...options }), want, name);
  }
  assert.equal(vorn.renderToHtml(Buffer.from('# é\n'), { sourcePositions: true }),
    '<h1 data-sourcepos="1:1-1:3">é</h1>\n', 'Buffer input counts UTF-16 units too');
});

test('a stream refuses source positions', () => {
  assert.throws(() => vorn.createStream('html', { sourcePositions: true }), { code: 'VORN_STREAM_FLAGS' });
});
