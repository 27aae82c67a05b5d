// `vorn --stream`: the live terminal view of a document that is still
// arriving on standard input.
#pragma once

#include "cli/args.h"

// Runs the stream view for a command line that asked for it: vorn --stream
// [--to ansi|html|text] [renderer options] [--dialect D | --parse-flags N]
// [FILE]. Returns the exit status.
int stream_main(const CliOptions* o);
