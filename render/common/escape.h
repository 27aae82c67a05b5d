// Escaping and entity decoding shared by every renderer: HTML text, URLs,
// UTF-8 encoding, entity references and AttrString parts.
#pragma once

#include <cstdint>

#include "parser/parser.h"
#include "render/common/escape_blocks.h"
#include "render/common/writer.h"

// An escaper writes bytes to a Writer in some output syntax.
typedef void (*EscapeFn)(Writer* w, const char* bytes, uint32_t n);

// HTML text and attribute values: '"' '&' '<' '>' become references, NUL is
// dropped, every other byte (apostrophe and UTF-8 included) passes.
void escape_html(Writer* w, const char* bytes, uint32_t n);

// The commonest case of escape_html, inline for the text callbacks that
// escape nearly every piece of text: a text of fewer than 16 bytes with
// nothing to escape is copied into the writer's buffer and true returned;
// otherwise false, and the caller calls escape_html.
[[gnu::always_inline]] inline bool escape_html_short(Writer* w, const char* bytes, uint32_t n) {
    char* q = w->buffer + w->used;
    if (n >= 16 || w->used > WRITER_BUFFER_SIZE - 16 ||
        !escape_blocks::copy_if_clean<CHAR_HTML_ESCAPE>(q, reinterpret_cast<const uint8_t*>(bytes),
                                                        n))
        return false;
    w->position += n;
    w->used = uint32_t(q + n - w->buffer);
    return true;
}

// URLs: '&' becomes "&amp;", bytes outside the safe set "%XX" (upper case);
// '%' passes so existing escapes survive.
void escape_url(Writer* w, const char* bytes, uint32_t n);

// The identity escaper, for renderers that write plain UTF-8.
void write_plain(Writer* w, const char* bytes, uint32_t n);

// Encodes one code point as UTF-8 into out (4 bytes of room) and returns the
// length. 0, surrogates (U+D800 to U+DFFF) and values above 0x10FFFF become
// U+FFFD, so the output is always valid UTF-8.
uint32_t encode_utf8(uint32_t code_point, char* out);

// Decodes one reference "&...;" (numeric or named) into out (8 bytes of
// room: at most two code points) and returns the length, or 0 when it is a
// name the entity table does not know.
uint32_t entity_decode(const char* text, uint32_t n, char* out);

// Writes one reference, decoded, through `escaper`; an unknown name is
// written as it stands through `escaper` (so "&bogus;" gives "&amp;bogus;"
// with escape_html).
void render_entity(Writer* w, const char* text, uint32_t n, EscapeFn escaper);

// render_entity with write_plain: the decoded bytes or the text verbatim.
void decode_entity(Writer* w, const char* text, uint32_t n);

// Writes an AttrString part by part: entity parts through render_entity
// (or verbatim when `verbatim_entities` is set), NUL parts as U+FFFD, other
// parts through `escaper`.
void write_attr_string(Writer* w, const AttrString* s, EscapeFn escaper, int verbatim_entities);
