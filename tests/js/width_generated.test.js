// The committed display-width table is exactly what the generator writes
// from the pinned data package.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const root = path.resolve(__dirname, '..', '..');

test('render/common/width_table.inc matches tools/gen_width.js output', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vorn-width-'));
  try {
    const fresh = path.join(dir, 'width_table.inc');
    execFileSync(process.execPath, [path.join(root, 'tools', 'gen_width.js'), fresh], { stdio: 'inherit' });
    const committed = fs.readFileSync(path.join(root, 'render', 'common', 'width_table.inc'));
    assert.ok(committed.equals(fs.readFileSync(fresh)), 'regenerate with: node tools/gen_width.js');
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
