// The Markdown renderer entry: the document written back in one house style,
// or (MARKDOWN_PRESERVE) so that it reads back as it was written.
#pragma once

#include <cstdint>

#include "render/common/entry.h"

enum MarkdownFlags : uint32_t {
    MARKDOWN_PRESERVE = 0x4,  // write Markdown that reads back the same (raw HTML, escapes kept)
};

// The common bits apply too: RENDER_DEBUG, RENDER_SKIP_BOM, RENDER_HEAL.
int render_markdown(const char* input, uint32_t size, OutputFn output, void* userdata,
                    uint32_t parse_flags, uint32_t render_flags);

// The same with the call's options as one record (hooks included).
int render_markdown_call(const char* input, uint32_t size, OutputFn output, void* userdata,
                         const CallOptions* options);
