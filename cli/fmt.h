// "vorn fmt": Markdown files formatted so that they read back the same,
// written to standard output, rewritten in place, or checked.
#pragma once

// Runs "vorn fmt ARGS..." (argv[0] is "fmt"). Returns the exit status: 0,
// 1 when --check finds files that would change, 2 on a usage error or a
// file that could not be read, formatted or written.
int fmt_main(int argc, char** argv);
