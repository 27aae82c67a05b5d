// The Chromium the browser tests drive: the system's own, found on PATH or
// through VORN_CHROMIUM, never downloaded. Shared with tools/gen_dom_names.js,
// which captures that browser's DOM names.
'use strict';
const fs = require('node:fs');
const path = require('node:path');

function findChromium() {
  if (process.env.VORN_CHROMIUM) return process.env.VORN_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const file = path.join(dir, name);
      try {
        fs.accessSync(file, fs.constants.X_OK);
        return file;
      } catch {}
    }
  }
  return null;
}

module.exports = { findChromium };
