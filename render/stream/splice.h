// Splicing kept output with fresh output: the open tail's complete part is
// rendered once and kept, the rest is rendered behind a short stand-in
// text whose own output is then swapped for the kept one.
#pragma once

#include <cstdint>

#include "render/stream/stream.h"

// `kept`: the kept part's output followed by what the stand-in's output
// `stand` has after the stand-in's own content (the close of the block
// both are in). `fresh`: the output of the stand-in followed by more text.
// Their splice is the kept output and then what `fresh` has after the
// stand-in's content. The cut in `fresh` is where it leaves `stand`; bytes
// of the close that `fresh` repeats before it are taken from `kept`'s copy
// of the close, which are the same. A splice is read in place:
// kept[0, cut), then fresh[from, size).
struct Spliced {
    const OutputBuffer* kept;
    uint32_t cut;
    const OutputBuffer* fresh;
    uint32_t from;
};

// Returns 0, or 1 when the outputs do not fit together.
int splice_view(const OutputBuffer* kept, const OutputBuffer* stand, const OutputBuffer* fresh,
                Spliced* v);
uint32_t spliced_size(const Spliced& v);
char spliced_at(const Spliced& v, uint32_t i);
// The two splices are equal, given that their bytes before `from` are.
bool spliced_equal(const Spliced& a, const Spliced& b, uint32_t from);
// Writes the splice. Returns 0, 1 when the outputs do not fit, -1 on failure.
int splice(const OutputBuffer* kept, const OutputBuffer* stand, const OutputBuffer* fresh,
           OutputBuffer* out);

// Frees `to`'s data and moves `from` into it.
void buffer_take(OutputBuffer* to, OutputBuffer* from);

// The output of a[0, a_size) followed by `b`, rendered as the open tail.
int render_joined(RenderStream* s, const char* a, uint32_t a_size, const OutputBuffer* b,
                  OutputBuffer* out);
