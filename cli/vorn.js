#!/usr/bin/env node
// npm's `vorn` command: runs the native program (build/vorn) with the same
// arguments and standard streams, and passes its exit status and signals on.
'use strict';
const { spawn } = require('node:child_process');
const os = require('node:os');
const path = require('node:path');

const exe = path.join(__dirname, '..', 'build', process.platform === 'win32' ? 'vorn.exe' : 'vorn');
const child = spawn(exe, process.argv.slice(2), { stdio: 'inherit' });

// Signals sent to this process go on to the program; when it ends by a
// signal, this process ends by the same one.
const FORWARDED = ['SIGINT', 'SIGTERM', 'SIGHUP', 'SIGQUIT', 'SIGUSR1', 'SIGUSR2'];
const forward = (signal) => child.kill(signal);
for (const s of FORWARDED) process.on(s, forward);

child.on('error', (err) => {
  if (err.code === 'ENOENT') {
    console.error(`vorn: ${exe} is not built: run \`npm rebuild vorn\` (needs CMake, a C++20 compiler and libyaml)`);
  } else {
    console.error(`vorn: cannot run ${exe}: ${err.message}`);
  }
  process.exit(1);
});

child.on('exit', (code, signal) => {
  if (signal === null) process.exit(code);
  for (const s of FORWARDED) process.removeListener(s, forward);
  // Node ignores SIGPIPE itself; fall back to the shell's status for a signal.
  process.kill(process.pid, signal);
  setImmediate(() => process.exit(128 + (os.constants.signals[signal] || 0)));
});
