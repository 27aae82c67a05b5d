// Rendering several files into a directory, each file on its own, on N
// threads.
#pragma once

#include <cstdint>

#include "cli/formats.h"

// Most -j a user can ask for: more threads than inputs are never started.
constexpr uint32_t CLI_JOBS_MAX = 1024;

// Calls work(context, i) for every i below count, on up to `threads`
// threads (the calling one included), each index once; returns when all
// are done. A thread that cannot be started leaves its share to the others.
void run_on_threads(uint32_t count, uint32_t threads, void (*work)(void* context, uint32_t i),
                    void* context);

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
