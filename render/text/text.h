// The plain-text renderer entry: Markdown reduced to readable text.
#pragma once

#include <cstdint>

#include "render/common/entry.h"

enum TextFlags : uint32_t {
    TEXT_TOC = 0x4000,  // a paragraph of only "[[toc]]" becomes a list of the headings
};

// The common bits apply too: RENDER_DEBUG, RENDER_SKIP_BOM, RENDER_HEAL.
int render_text(const char* input, uint32_t size, OutputFn output, void* userdata,
                uint32_t parse_flags, uint32_t render_flags);

// The same with the call's options as one record (hooks included).
int render_text_call(const char* input, uint32_t size, OutputFn output, void* userdata,
                     const CallOptions* options);
