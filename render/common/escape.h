// Escaping and entity decoding shared by every renderer: HTML text, URLs,
// UTF-8 encoding, entity references and AttrString parts.
#pragma once

#include <cstdint>

#include "parser/parser.h"
#include "render/common/writer.h"

// Byte classes: which bytes end a run of bytes that can be copied as they are.
enum CharClassBits : uint8_t {
    CHAR_HTML_ESCAPE = 0x1,  // NUL, '"', '&', '<', '>'
    CHAR_URL_ESCAPE = 0x2,   // all but ASCII letters, digits and ~-_.+!*(),%#@?=;:/$
};

struct CharClassTable {
    uint8_t bits[256];
};

constexpr CharClassTable make_char_class() {
    CharClassTable t = {};
    const char* url_safe = "~-_.+!*(),%#@?=;:/$";
    for (int b = 0; b < 256; b++) {
        bool alnum = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9');
        bool safe = alnum;
        for (const char* p = url_safe; *p; p++)
            if (*p == b) safe = true;
        uint8_t bits = safe ? 0 : CHAR_URL_ESCAPE;
        if (b == 0 || b == '"' || b == '&' || b == '<' || b == '>') bits |= CHAR_HTML_ESCAPE;
        t.bits[b] = bits;
    }
    return t;
}

// Computed at compile time; immutable, so every call and thread shares it.
inline constexpr CharClassTable CHAR_CLASS = make_char_class();

// An escaper writes bytes to a Writer in some output syntax.
typedef void (*EscapeFn)(Writer* w, const char* bytes, uint32_t n);

// HTML text and attribute values: '"' '&' '<' '>' become references, NUL is
// dropped, every other byte (apostrophe and UTF-8 included) passes.
void escape_html(Writer* w, const char* bytes, uint32_t n);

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
