// The tag filter of PARSE_TAG_FILTER: raw HTML keeps its bytes, but the "<"
// of the tags that would swallow or run the rest of a page is reported as
// "&lt;", so that it shows as text.
#pragma once

#include <cstdint>

#include "parser/context.h"

// Reports raw HTML bytes as TEXT_HTML, each "<" that opens or closes a
// title, textarea, style, xmp, iframe, noembed, noframes, script or
// plaintext tag (any case) as the TEXT_HTML "&lt;". Returns the callback's
// result.
int emit_filtered_html(ParserContext* ctx, const char* text, uint32_t size);

// TEXT_HTML through the filter when it is on; other types unchanged.
inline int ctx_raw_text(ParserContext* ctx, TextType type, const char* text, uint32_t size) {
    if (type == TEXT_HTML && (ctx->callbacks.flags & PARSE_TAG_FILTER))
        return emit_filtered_html(ctx, text, size);
    return ctx_text(ctx, type, text, size);
}
