// The WebAssembly module's exports: the entries of the JavaScript functions
// and of the stream, over byte blocks in the module's memory. The loader
// (wasm/backend.js) reads the arguments and makes the JavaScript values;
// nothing here knows JavaScript types, and nothing lives between calls but
// the streams the loader holds.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "heal/heal.h"
#include "heal/output.h"
#include "parser/parser.h"
#include "render/ansi/ansi.h"
#include "render/ast/ast.h"
#include "render/common/entry.h"
#include "render/common/utf8.h"
#include "render/html/html.h"
#include "render/markdown/markdown.h"
#include "render/meta/meta.h"
#include "render/stream/formats.h"
#include "render/stream/stream.h"
#include "render/text/text.h"

namespace {

// What vorn_call and the stream calls hand back: a block the loader frees
// with vorn_free, and its length. A stream result has two (append, tail).
struct CallResult {
    char* data;
    uint32_t size;
    char* tail;
    uint32_t tail_size;
    uint32_t reset;
};

// Results of the calls, as the loader turns them into exceptions.
enum CallStatus : int32_t {
    CALL_OK = 0,
    CALL_ALLOCATION_FAILED = 1,
    CALL_ENTRY_FAILED = 2,  // the entry returned non-zero or the output failed to grow
    CALL_UNKNOWN_FORMAT = 3,
    CALL_REFUSED_FLAGS = 4,
    CALL_STREAM_ENDED = 5,
    CALL_TOO_LARGE = 6,
};

// How one JavaScript function calls its entry, in the order of the
// loader's function list.
struct CallShape {
    RenderEntry entry;
    uint32_t reads_flags;  // 1: the optional second argument holds renderer flags
    uint32_t fixed_flags;  // always set (the Meta variants' trailer)
};

int heal_entry(const char* input, uint32_t size, OutputFn output, void* userdata, uint32_t,
               uint32_t) {
    return heal_markdown(input, size, output, userdata);
}

constexpr CallShape kCalls[] = {
    {.entry = render_html, .reads_flags = 1, .fixed_flags = 0},
    {.entry = render_html, .reads_flags = 0, .fixed_flags = HTML_META},
    {.entry = render_ast, .reads_flags = 1, .fixed_flags = 0},
    {.entry = render_ansi, .reads_flags = 1, .fixed_flags = 0},
    {.entry = render_ansi, .reads_flags = 0, .fixed_flags = ANSI_META},
    {.entry = render_meta, .reads_flags = 1, .fixed_flags = 0},
    {.entry = render_text, .reads_flags = 1, .fixed_flags = 0},
    {.entry = render_markdown, .reads_flags = 1, .fixed_flags = 0},
    {.entry = heal_entry, .reads_flags = 0, .fixed_flags = 0},
};

// Bytes that are not UTF-8 are rendered as U+FFFD, as the native module
// renders a Buffer: *owned is the repaired copy (null when the input was
// valid). 0, or -1 when the copy cannot be made.
int repair_input(const char** input, uint32_t* size, char** owned) {
    *owned = nullptr;
    uint32_t valid = utf8_valid_prefix(*input, *size);
    if (valid == *size) return 0;
    OutputBuffer fixed = {};
    output_buffer_append(*input, valid, &fixed);
    utf8_repair(*input + valid, *size - valid, output_buffer_append, &fixed);
    if (fixed.failed) {
        free(fixed.data);
        return -1;
    }
    *owned = fixed.data;
    *input = fixed.data ? fixed.data : "";
    *size = fixed.size;
    return 0;
}

}  // namespace

extern "C" {

// Blocks of the module's memory for the loader's arguments and results.
[[clang::export_name("vorn_alloc")]] void* vorn_alloc(uint32_t size) {
    return malloc(size ? size : 1);
}

[[clang::export_name("vorn_free")]] void vorn_free(void* block) {
    free(block);
}

// Function `id` of kCalls over the `size` bytes at `input` (the caller's
// block; `bytes` 1: they came from a byte array and may not be UTF-8).
// `argc` is the number of JavaScript arguments, `flags` and `parse_flags`
// the second and third as unsigned numbers; bit 0 of `numbers` says the
// second was a number, bit 1 the third. The binding's rules: a fixed-flag function reads a second
// argument only when a third is given; a parser flag argument that is not a
// number means the module's default set.
[[clang::export_name("vorn_call")]] int32_t vorn_call(uint32_t id, const char* input, uint32_t size,
                                                      uint32_t bytes, uint32_t argc, uint32_t flags,
                                                      uint32_t parse_flags, uint32_t numbers,
                                                      CallResult* result) {
    *result = CallResult{};
    if (id >= sizeof kCalls / sizeof kCalls[0]) return CALL_ENTRY_FAILED;
    const CallShape& shape = kCalls[id];
    char* owned = nullptr;
    if (bytes && repair_input(&input, &size, &owned)) return CALL_ALLOCATION_FAILED;
    uint32_t render_flags = 0;
    if ((shape.reads_flags || argc >= 3) && argc >= 2 && (numbers & 1)) render_flags = flags;
    render_flags |= shape.fixed_flags;
    uint32_t parser = argc >= 3 && (numbers & 2) ? parse_flags : MODULE_PARSE_FLAGS;
    OutputBuffer out = {};
    int rc = shape.entry(input, size, output_buffer_append, &out, parser, render_flags);
    free(owned);
    if (rc != 0 || out.failed) {
        free(out.data);
        return CALL_ENTRY_FAILED;
    }
    result->data = out.data;
    result->size = out.size;
    return CALL_OK;
}

// Opens a stream of the format named by the `name_size` bytes at `name`
// (as the binding reads it: at most 15 bytes). *handle is the stream, which
// vorn_stream_free releases.
[[clang::export_name("vorn_stream_open")]] int32_t vorn_stream_open(const char* name,
                                                                    uint32_t name_size,
                                                                    uint32_t flags,
                                                                    uint32_t parse_flags,
                                                                    RenderStream** handle) {
    *handle = nullptr;
    char format_name[16] = {};
    memcpy(format_name, name, name_size < 15 ? name_size : 15);
    const StreamFormat* format = find_stream_format(format_name);
    if (!format) return CALL_UNKNOWN_FORMAT;
    if (flags & format->refused_flags) return CALL_REFUSED_FLAGS;
    RenderStream* s = static_cast<RenderStream*>(malloc(sizeof(RenderStream)));
    if (!s) return CALL_ALLOCATION_FAILED;
    stream_init(s, format->entry, format->skip_bom_flag, format->separated, parse_flags, flags);
    *handle = s;
    return CALL_OK;
}

[[clang::export_name("vorn_stream_free")]] void vorn_stream_free(RenderStream* s) {
    stream_free(s);
    free(s);
}

// The append and tail of one push or end as blocks of their own.
static void take_stream_result(StreamResult* r, CallResult* result) {
    result->data = r->append.data;
    result->size = r->append.size;
    result->tail = r->tail.data;
    result->tail_size = r->tail.size;
    result->reset = r->reset != 0;
}

[[clang::export_name("vorn_stream_push")]] int32_t vorn_stream_push(RenderStream* s,
                                                                    const char* bytes, uint32_t n,
                                                                    CallResult* result) {
    *result = CallResult{};
    if (uint64_t(n) + s->text.size >= UINT32_MAX) return CALL_TOO_LARGE;
    StreamResult r;
    if (stream_push(s, bytes, n, &r) != 0) return s->ended ? CALL_STREAM_ENDED : CALL_ENTRY_FAILED;
    take_stream_result(&r, result);
    return CALL_OK;
}

[[clang::export_name("vorn_stream_end")]] int32_t vorn_stream_end(RenderStream* s,
                                                                  CallResult* result) {
    *result = CallResult{};
    bool was_ended = s->ended;
    StreamResult r;
    if (stream_end(s, &r) != 0) return was_ended ? CALL_STREAM_ENDED : CALL_ENTRY_FAILED;
    take_stream_result(&r, result);
    return CALL_OK;
}

// Where the stream stands: final and shown byte offsets into `at`.
[[clang::export_name("vorn_stream_position")]] void vorn_stream_position(RenderStream* s,
                                                                         uint32_t* at) {
    at[0] = s->final_end;
    at[1] = s->shown_end;
}

}  // extern "C"
