// The CLI's command line: what it asks for, read from argv, and its help.
#pragma once

#include <cstdint>

#include "cli/formats.h"

struct CliOptions {
    const OutputFormat* format;    // null: chosen by where the output goes
    const char* option_names[64];  // renderer options given by name, resolved
    uint32_t option_count;         // once the format is known
    uint32_t raw_flags;            // --flags N, OR'd onto the named ones
    uint32_t parse_flags;          // --dialect / --parse-flags
    const char* output;            // -o FILE, or null
    const char* out_dir;           // --out-dir DIR, or null
    uint32_t jobs;                 // -j N
    const char** inputs;           // files ("-" is standard input); argv's strings
    uint32_t input_count;
    int help;         // --help
    int version;      // --version
    int stream;       // --stream: render the input as it arrives
    int no_pager;     // --no-pager
    int width_given;  // --width N was given
    uint32_t width;   // --width N: columns to wrap at, 0 for none
};

// One command-line option: its long name ("--to"), its one-letter form
// (0: none), whether it takes a value, and what it does. A handler prints
// the usage error itself and returns -1; `name` is the option as typed.
struct CliOptionRow {
    const char* long_name;
    char short_name;
    bool takes_value;
    int (*handler)(CliOptions* o, const char* name, const char* value);
};

// The format when --to is not given: the terminal one when standard
// output is a terminal and no output file is named, HTML otherwise.
const OutputFormat* default_format(const CliOptions* o);

// Reads argv into *o (o->inputs points into a block the caller frees).
// Prints "vorn: ..." naming the offending argument and returns -1 on a
// usage error.
int parse_args(int argc, char** argv, CliOptions* o);

// Resolves the renderer options given by name against the chosen format
// into renderer flags; prints the offending option and returns -1 when one
// does not belong to the format.
int resolve_render_flags(const CliOptions* o, const OutputFormat* format, uint32_t* flags);

// Adds the width to the renderer flags of a format that lays out lines:
// --width N, else the terminal's width when standard output is one and no
// file is written, else none; on such a terminal, when it is not known to
// show hyperlinks, the ANSI format also lists link destinations as numbered
// references (unless --show-urls or --url-refs chose). Prints the error and
// returns -1 when --width was given to another format.
int resolve_width(const CliOptions* o, const OutputFormat* format, uint32_t* flags);

void print_help(const char* version);
