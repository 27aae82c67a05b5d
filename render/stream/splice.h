// Splicing kept output with fresh output: the open tail's complete part is
// rendered once and kept, the rest is rendered behind a short stand-in
// text whose own output is then swapped for the kept one.
#pragma once

#include <cstdint>

#include "parser/boundary.h"
#include "render/stream/stream.h"

// A tail shorter than this is rendered whole on every push: keeping part
// of it costs a few renders of the kept part once and three short ones on
// each push.
constexpr uint32_t KEPT_TAIL_FROM = 1024;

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

// Writes the splice as the result's open tail. With split tails the head is
// a stretch of `kept` that later pushes keep too (`given`: its bytes
// handed out so far, counted on from one push to the next while the head
// goes on from this kept output), and `tail` the rest. Returns 0, 1 when
// the outputs do not fit, -1 on failure.
int splice_tail(RenderStream* s, const OutputBuffer* kept, uint32_t* given,
                const OutputBuffer* stand, const OutputBuffer* fresh, StreamResult* r);

// Renders `healed` (the stand-in and the text after the kept part) as the
// open tail and splices it behind `kept` as the result's tail; *served
// tells whether it did. When the outputs do not fit, keeping ends
// (*active becomes 0) and the tail is left to a whole render. Returns 0 or
// the failure.
int kept_tail_render(RenderStream* s, const OutputBuffer* kept, uint32_t* given,
                     const OutputBuffer* stand_in_output, const OutputBuffer* healed,
                     StreamResult* r, int* active, bool* served);

// Frees `to`'s data and moves `from` into it.
void buffer_take(OutputBuffer* to, OutputBuffer* from);

// The output of a[0, a_size) followed by `b`, rendered as the open tail.
int render_joined(RenderStream* s, const char* a, uint32_t a_size, const OutputBuffer* b,
                  OutputBuffer* out);

// The kept output of the text [text, text + size) that a stand-in stands
// for: the text followed by `next`, with next's output swapped for the
// close the stand-in's output ends in (the same splice, the other way
// round). A probe rendered after the text and after the stand-in must then
// agree, or the stand-in does not leave the renderer where the text does.
// Returns 0 with *kept written, 1 when they disagree, -1 on failure.
int kept_behind_stand_in(RenderStream* s, const char* text, uint32_t size,
                         const OutputBuffer* stand_in, const OutputBuffer* stand_in_output,
                         const OutputBuffer* next, const OutputBuffer* probe, OutputBuffer* kept);

// Growing the kept output in place and checking it. `fresh` is the output
// of the stand-in `stand` followed by new text to keep, `probed` that of
// the stand-in, the new text and a probe; the kept output becomes the
// splice of `fresh`, and `check` remembers what the probe came out as
// after the new text (the bytes of the old close it reads are saved).
// `given`: the kept bytes handed out as a head, zeroed when the kept
// output changes within them. Returns 0, 1 when the outputs do not fit, -1
// on failure.
struct KeptCheck {
    Spliced truth;  // the probe after the new text, read from the old kept output
    const OutputBuffer* probed;
    uint32_t same;       // below it `truth` reads bytes the kept output keeps
    OutputBuffer saved;  // the old kept output's bytes from `same` to truth.cut
};
int kept_extend(OutputBuffer* kept, uint32_t* given, const OutputBuffer* stand,
                const OutputBuffer* fresh, const OutputBuffer* probed, KeptCheck* check);

// Whether the probe renders after the new stand-in (`after`: the output of
// the new stand-in `stand` and the probe) as after the new text: 0 when it
// does, 1 when not. Frees the check's saved bytes.
int kept_check(const OutputBuffer* kept, const OutputBuffer* stand, const OutputBuffer* after,
               KeptCheck* check);

// A boundary visit that notes a boundary (userdata: a bool) and stops.
int note_boundary(const BoundaryVisit* visit, void* userdata);

// From stream.cpp: renders text as the open tail that follows the final
// text (behind its definitions and lead), and heals text in the stream's
// dialect.
int stream_render_tail_part(RenderStream* s, const char* body, uint32_t size, OutputBuffer* out);
int stream_heal_tail(RenderStream* s, const char* text, uint32_t size, OutputBuffer* out);
