// Heading ids: the slug of a heading's text and the pool of ids taken in
// one document, shared by the renderers that write ids.
#pragma once

#include <cstdint>

#include "render/common/byte_buffer.h"
#include "render/common/hooks.h"

// A slot of the pool's table: where a taken id's record lies in
// HeadingIds::names.
struct HeadingIdEntry {
    uint32_t name;  // the record's offset + 1; 0 for an empty slot
    uint32_t hash;  // of the name, kept for lookups and for growing the table
};

// The bytes of the last id handed out: they stay valid until the next
// feed or take (they may lie in the slug, the explicit id or `built`).
struct HeadingIdText {
    const char* data;  // null only when memory ran out before any id
    uint32_t size;
};

struct HeadingIds {
    ByteBuffer names;         // every id taken so far, each after its size and last suffix
    HeadingIdEntry* entries;  // open-addressing table, power-of-two capacity
    uint32_t count;           // entries used
    uint32_t capacity;        // slots allocated (0 before the first id)
    ByteBuffer slug;          // the heading being built: its slug so far
    ByteBuffer built;         // an id with a suffix or prefix, when the last one has either
    HeadingIdText id;         // the last id handed out by heading_ids_take
    int failed;               // an allocation failed; ids are still written, maybe repeated
    int id_is_slug;           // ids->id is a generated slug without prefix: no byte in it
                              // needs escaping in HTML
};

// Appends the slug of decoded UTF-8 text to ids->slug: letters lower-cased,
// letters, digits, '-' and '_' kept, a space or line break becomes '-',
// everything else (punctuation, symbols, emoji, controls) dropped.
void heading_slug_feed(HeadingIds* ids, const char* text, uint32_t n);

// In HTML the renderer wrote, the offset just past the tag opening at
// html[i] ('<'), or n.
uint32_t html_tag_end(const char* html, uint32_t i, uint32_t n);

// How the HTML renderer opens and closes a footnote reference's
// superscript (render/html/html_footnotes.cpp).
inline constexpr char HTML_FOOTNOTE_REF_OPEN[] = "<sup class=\"footnote-ref\">";
inline constexpr char HTML_FOOTNOTE_REF_CLOSE[] = "</sup>";

// In that HTML, the offset past the footnote reference (its superscript
// link) starting at html[i], or i when none starts there: a reference's
// number is not part of a heading's text.
uint32_t html_footnote_ref_end(const char* html, uint32_t i, uint32_t n);

// The id a heading's own attribute block ("{#id}") gives it, pointing into
// that block; empty when it has none.
HookText heading_attr_id(const char* attrs, uint32_t size);
inline HookText heading_own_id(const HeadingDetail* d) {
    return d->attrs && d->attrs_size ? heading_attr_id(d->attrs, d->attrs_size)
                                     : HookText{nullptr, 0};
}

// Ends a heading: the id is `explicit_id` when it is not empty (taken as it
// stands), else the slug ("section" when empty) made unique with "-1", "-2",
// ... Either way the name is taken, so no later generated id repeats it.
// The id, after `prefix`, is left in ids->id (see HeadingIdText); the slug
// is emptied for the next heading.
void heading_ids_take(HeadingIds* ids, const char* explicit_id, uint32_t explicit_size,
                      HookText prefix = HookText{nullptr, 0});

// Makes *to a copy of *from (to's own buffers). 0, or -1 when memory runs
// out (*to is then empty).
int heading_ids_copy(HeadingIds* to, const HeadingIds* from);

void heading_ids_free(HeadingIds* ids);
