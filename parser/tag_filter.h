// The tag filter of PARSE_TAG_FILTER: raw HTML keeps its bytes, but the "<"
// of the tags that would swallow or run the rest of a page is reported as
// "&lt;", so that it shows as text.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>

#include "parser/context.h"

// Reports raw HTML bytes as TEXT_HTML, each "<" that opens or closes a
// title, textarea, style, xmp, iframe, noembed, noframes, script or
// plaintext tag (any case) as the TEXT_HTML "&lt;". Returns the callback's
// result.
int emit_filtered_html(ParserContext* ctx, const char* text, uint32_t size);

// Whether text, a range of the document, holds a "<". Most lines of raw
// HTML (a comment's body, say) hold none; 16 bytes are compared at a time,
// reading past the range's end only while inside the document.
inline bool raw_html_has_lt(const ParserContext* ctx, const char* text, uint32_t size) {
#if defined(__SSE2__)
    const char* doc_end = ctx->text + ctx->size;
    const __m128i lt = _mm_set1_epi8('<');
    uint32_t i = 0;
    for (; i + 16 <= size; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, lt))) return true;
    }
    if (i == size) return false;
    // Only a range of the document itself may be read past.
    const uintptr_t at = uintptr_t(text + i), doc = uintptr_t(ctx->text);
    if (at >= doc && at + 16 <= uintptr_t(doc_end)) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        uint32_t bits = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lt)));
        return (bits & ((1u << (size - i)) - 1)) != 0;
    }
    return memchr(text + i, '<', size - i) != nullptr;
#else
    (void)ctx;
    return memchr(text, '<', size) != nullptr;
#endif
}

// TEXT_HTML through the filter when it is on; other types unchanged.
inline int ctx_raw_text(ParserContext* ctx, TextType type, const char* text, uint32_t size) {
    if (type == TEXT_HTML && (ctx->callbacks.flags & PARSE_TAG_FILTER) &&
        raw_html_has_lt(ctx, text, size))
        return emit_filtered_html(ctx, text, size);
    return ctx_text(ctx, type, text, size);
}
