// Metadata renderer entry: the document's front matter keys and its
// headings as one JSON object.
#pragma once

#include <cstdint>

#include "heal/output.h"
#include "render/common/entry.h"

enum MetaFlags : uint32_t {
    META_HEADING_IDS = 0x1000,  // an "id" in every heading entry, as the HTML output writes it
};

// Renderer flags read: RENDER_DEBUG, RENDER_SKIP_BOM (0x2), RENDER_HEAL, META_HEADING_IDS.
// Writes nothing while parsing; after a successful parse writes
// {front matter members, "headings":[{"level":n,"text":"..."}]} and "\n".
// Returns 0, or -1 on a failed parse or allocation (nothing written).
int render_meta(const char* input, uint32_t size, OutputFn output, void* userdata,
                uint32_t parse_flags, uint32_t render_flags);

// The same with the call's options as one record (hooks included).
int render_meta_call(const char* input, uint32_t size, OutputFn output, void* userdata,
                     const CallOptions* options);
