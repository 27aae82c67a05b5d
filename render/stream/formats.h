// The formats a stream can render, by name, with what the stream needs to
// know of each renderer.
#pragma once

#include <cstdint>

#include "render/common/entry.h"

struct StreamFormat {
    const char* name;  // "html", "ansi", "text"
    RenderEntry entry;
    uint32_t skip_bom_flag;  // the renderer's byte-order-mark bit
    uint32_t refused_flags;  // flags that wrap, count or locate in the whole output
    int separated;           // separator lines between top-level blocks
    RenderCall call;         // the renderer with hooks, or null: it takes none
    uint32_t id_flags;       // flags under which it writes heading ids
};

// The format of that name, or null.
const StreamFormat* find_stream_format(const char* name);
