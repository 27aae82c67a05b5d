// AST renderer entry: the document as one JSON tree, written after a
// successful parse.
#pragma once

#include <cstdint>

#include "heal/output.h"
#include "render/common/entry.h"

enum AstFlags : uint32_t {
    AST_HEADING_IDS = 0x1000,        // an "id" prop on every heading, as the HTML output writes it
    AST_SOURCE_POSITIONS = 0x20000,  // a "pos" prop on every block and inline element: [line,
                                     // column, end line, end column], 1-based, columns in
                                     // UTF-16 units
};

// Renderer flags read: RENDER_DEBUG, RENDER_SKIP_BOM (0x2), RENDER_HEAL, AST_HEADING_IDS,
// AST_SOURCE_POSITIONS.
// Returns 0, or -1 when the parse failed, an allocation failed or more than
// 256 elements were open at once (nothing is written then).
int render_ast(const char* input, uint32_t size, OutputFn output, void* userdata,
               uint32_t parse_flags, uint32_t render_flags);

// The same with the call's options as one record (hooks included).
int render_ast_call(const char* input, uint32_t size, OutputFn output, void* userdata,
                    const CallOptions* options);
