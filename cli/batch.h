// Rendering several files into a directory, each file on its own, on N
// threads.
#pragma once

#include <cstdint>

#include "cli/formats.h"

struct BatchJob {
    const OutputFormat* format;
    uint32_t parse_flags;
    uint32_t render_flags;
    const char* const* inputs;
    uint32_t input_count;
    const char* out_dir;
    uint32_t threads;
};

// Renders every input into out_dir/NAME.EXT (NAME: the file name without a
// .md or .markdown ending). Checks first that no two inputs write the same
// file and that no output would overwrite an input. Returns 0 when every
// file was rendered, 1 when some failed or the directory is missing (each
// failure printed with its name), 2 when the inputs clash or memory runs out.
int run_batch(const BatchJob* job);
