// The renderer entry shape and the driver every entry runs: heal first,
// byte-order mark, state set-up, parse, finish, and the debug log callback.
#pragma once

#include <cstdint>

#include "heal/output.h"
#include "parser/parser.h"

// Bits that mean the same in every renderer. HTML has its own
// byte-order-mark bit, HTML_SKIP_BOM, and gives 0x2 another meaning.
enum RenderFlags : uint32_t {
    RENDER_DEBUG = 0x1,     // print the parser's diagnostics to standard error as "VORN: ..."
    RENDER_SKIP_BOM = 0x2,  // skip a leading UTF-8 byte-order mark
    RENDER_HEAL = 0x100,    // heal the input first and render the healed text
    RENDER_SMART_PUNCTUATION = 0x10000,  // curly quotes, en and em dashes and ellipses in text
};

// (input, size, output, userdata, parser flags, renderer flags) -> 0 or non-zero.
typedef int (*RenderEntry)(const char* input, uint32_t size, OutputFn output, void* userdata,
                           uint32_t parse_flags, uint32_t render_flags);

// Calls back into the caller while rendering (JavaScript hooks, for
// instance). Defined where the hooks are implemented; renderers that take
// none never look inside.
struct RenderHooks;

// What one call asks of a renderer besides its input and output.
struct CallOptions {
    uint32_t render_flags;     // the renderer's RenderFlags and its own bits
    uint32_t parse_flags;      // ParseFlags, passed to the parser unchanged
    const RenderHooks* hooks;  // null when the caller has none
};

// The entry shape with the call's options as one record:
// (input, size, output, userdata, options) -> 0 or non-zero.
typedef int (*RenderCall)(const char* input, uint32_t size, OutputFn output, void* userdata,
                          const CallOptions* options);

// What a renderer gives the driver. `state` is the renderer's own record,
// owned by the entry (usually on its stack).
struct RendererDef {
    uint32_t skip_bom_flag;  // the renderer's byte-order-mark bit
    // Zeroes the state and binds it to the output and the call's options
    // (renderer flags without RENDER_HEAL once the input is healed).
    void (*init)(void* state, OutputFn output, void* userdata, const CallOptions* options);
    // The five callbacks and the log callback; userdata is the state.
    ParseCallbacks (*callbacks)(uint32_t parse_flags);
    // Writes what follows a parse (only when parse_result is 0), flushes,
    // frees the state's buffers and returns the entry's result.
    int (*finish)(void* state, int parse_result);
    // Optional: told the text about to be parsed (after heal and the
    // byte-order mark), for renderers that read source bytes around the
    // texts they are handed. Called after init.
    void (*bind_input)(void* state, const char* text, uint32_t size) = nullptr;
    // The renderer's source-positions bit: with it the parse reports block
    // ranges (PARSE_SOURCE_POSITIONS); 0 when the renderer has none.
    uint32_t source_positions_flag = 0;
};

// The callback record every renderer hands the parser: ABI version 0, the
// parser flags, the five callbacks and the log callback (which may be null).
inline ParseCallbacks render_callbacks(uint32_t parse_flags,
                                       decltype(ParseCallbacks::enter_block) enter_block,
                                       decltype(ParseCallbacks::leave_block) leave_block,
                                       decltype(ParseCallbacks::enter_span) enter_span,
                                       decltype(ParseCallbacks::leave_span) leave_span,
                                       decltype(ParseCallbacks::text) text,
                                       decltype(ParseCallbacks::log_message) log_message) {
    return ParseCallbacks{
        .abi_version = 0,
        .flags = parse_flags,
        .enter_block = enter_block,
        .leave_block = leave_block,
        .enter_span = enter_span,
        .leave_span = leave_span,
        .text = text,
        .log_message = log_message,
        .reserved = nullptr,
        .source_range = nullptr,
    };
}

// Runs one render: with RENDER_HEAL heals the input into a private buffer and
// renders that (the bit cleared for the renderer); skips a byte-order mark
// when the renderer's bit is set; then init, parse, finish. Returns finish's
// result, or -1 when healing failed (nothing is written then).
int render_document(const RendererDef* def, void* state, const char* input, uint32_t size,
                    OutputFn output, void* userdata, const CallOptions* options);

// The options of a call made through the entry shape: no hooks.
inline CallOptions call_options(uint32_t parse_flags, uint32_t render_flags) {
    return CallOptions{.render_flags = render_flags, .parse_flags = parse_flags, .hooks = nullptr};
}

// Body of every renderer's log_message callback: prints "VORN: %s\n" to
// standard error when RENDER_DEBUG is among the renderer flags.
void render_debug_log(uint32_t render_flags, const char* message);
