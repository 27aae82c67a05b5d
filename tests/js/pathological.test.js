// Pathological inputs give the right output (their timing is measured by
// bench/pathological.js, never asserted here), and the reference budget
// reports its message once.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { BLOCK_CASES, INLINE_CASES, YAML_CASES, OUTPUT_CASES, run, cliHas } = require('../../bench/pathological.js');

const CLI = path.join(__dirname, '..', '..', 'build', 'vorn');

for (const c of [...BLOCK_CASES, ...INLINE_CASES, ...YAML_CASES, ...OUTPUT_CASES]) {
  // The middle size: large enough to hit the limits, small enough for a test.
  const n = c.sizes[Math.min(1, c.sizes.length - 1)];
  // Formats the CLI does not offer yet are skipped, not failed.
  test(`${c.name} (${n})`, { skip: c.to && !cliHas(c.to) }, () => {
    const { html, status } = run(c.generate(n), c.flags, c.renderFlags, c.to, c.args);
    assert.equal(status, 0);
    assert.ok(c.check(html, n), 'output has the expected shape');
  });
}

test('the reference budget message is logged once', () => {
  const input = `[x]: /${'u'.repeat(1000)}\n\n` + '[x] '.repeat(20000);
  const r = spawnSync(CLI, ['--parse-flags', '0', '--flags', '1'], { input, encoding: 'utf8', maxBuffer: 1 << 28 });
  assert.equal(r.status, 0);
  const lines = r.stderr.split('\n').filter((l) => l === 'VORN: Too many link reference definition instantiations.');
  assert.equal(lines.length, 1);
  // Output stays within 16 bytes per input byte, plus the text that is not a link.
  assert.ok(r.stdout.length < 16 * input.length + input.length);
  // Links made before the budget ran out are there; the rest stays text.
  assert.ok(r.stdout.includes('<a href="/uuu'));
  assert.ok(r.stdout.includes('[x] [x]'));
});
