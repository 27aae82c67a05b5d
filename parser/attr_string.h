// AttrString builder for detail records, and the entity-reference recogniser.
#pragma once

#include <cstdint>

#include "parser/context.h"

// Length of the entity reference ("&name;", "&#123;", "&#x1F;") starting at
// text[0], or 0 when there is none. `size` bytes are readable.
uint32_t match_entity_ref(const char* text, uint32_t size);

// Builds `out` from document bytes [beg, end). With `raw` 1 ("<...>"
// autolink destinations) backslash escapes are kept; with `raw` 2 (bare
// URLs and addresses, whose text is read as it stands) entity references
// are kept as text too. Points into the document when
// the range holds no NUL, '&' or '\\'; otherwise allocates. The part arrays
// of such a view are lent from ctx->plain_parts while slots are free. An
// empty range gives the zero AttrString: no data and no parts. Returns 0 or -1.
int attr_string_build(ParserContext* ctx, const char* beg, const char* end, int raw,
                      AttrString* out);

// The common case of attr_string_build without its bookkeeping: when document
// bytes [beg, beg + n) hold no NUL, '&' or '\\', makes *out a view of them
// whose one part lives in the caller's `slot` (which must outlive *out) and
// returns true; *out then needs no attr_string_free (an empty range gives
// the zero AttrString). Otherwise returns false and leaves *out alone.
bool attr_string_view(ParserContext* ctx, const char* beg, uint32_t n, PlainPartSlot* slot,
                      AttrString* out);

// Fills *out with [beg, beg + n): a view with its part in `slot` when it can
// be one (*owned false), else a built copy to free (*owned true). 0 or -1.
// Inline: every link and component span asks, mostly for a view.
inline int attr_string_for(ParserContext* ctx, const char* beg, uint32_t n, int raw,
                           PlainPartSlot* slot, AttrString* out, bool* owned) {
    *owned = !attr_string_view(ctx, beg, n, slot, out);
    return *owned ? attr_string_build(ctx, beg, beg + n, raw, out) : 0;
}

// Frees what attr_string_build allocated (or returns its lent part slot)
// and zeroes the record. A copy is told apart from a view by whether data
// lies inside the document.
void attr_string_free(ParserContext* ctx, AttrString* s);
