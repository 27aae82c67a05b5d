// The renderer entry shape and the steps every entry shares: heal first,
// byte-order mark, and the debug log callback.
#pragma once

#include <cstdint>

#include "render/common/output.h"

// Bits that mean the same in every renderer.
enum RenderFlags : uint32_t {
    RENDER_DEBUG = 0x1,
    RENDER_SKIP_BOM = 0x2,  // every renderer but HTML, which uses HTML_SKIP_BOM
    RENDER_HEAL = 0x100,
};

// (input, size, output, userdata, parser flags, renderer flags) -> 0 or non-zero.
typedef int (*RenderEntry)(const char* input, uint32_t size, OutputFn output, void* userdata,
                           uint32_t parse_flags, uint32_t render_flags);

// The heal-first step: when RENDER_HEAL is set, heals the input, calls `self`
// on the healed text with the bit cleared, stores its result in *result and
// returns 1. Returns 0 when the bit is clear (the caller renders as usual).
int render_heal_first(RenderEntry self, const char* input, uint32_t size, OutputFn output,
                      void* userdata, uint32_t parse_flags, uint32_t render_flags, int* result);

// Skips a leading UTF-8 byte-order mark when `skip` is set and the input
// holds at least 3 bytes.
void render_skip_bom(int skip, const char** input, uint32_t* size);

// Body of every renderer's log_message callback: prints "VORN: %s\n" to
// standard error when RENDER_DEBUG is among the renderer flags.
void render_debug_log(uint32_t render_flags, const char* message);
