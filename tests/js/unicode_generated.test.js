// The committed Unicode tables are exactly what the generator writes from
// the pinned data package.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const root = path.resolve(__dirname, '..', '..');

test('parser/unicode_tables.inc matches tools/gen_unicode.js output', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vorn-unicode-'));
  try {
    const fresh = path.join(dir, 'unicode_tables.inc');
    execFileSync(process.execPath, [path.join(root, 'tools', 'gen_unicode.js'), fresh], { stdio: 'inherit' });
    const committed = fs.readFileSync(path.join(root, 'parser', 'unicode_tables.inc'));
    assert.ok(committed.equals(fs.readFileSync(fresh)), 'regenerate with: node tools/gen_unicode.js');
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
