// Escaping and entity decoding: HTML and URL escapers with run copying,
// UTF-8 encoding, numeric and named references, AttrString parts.
#include "render/common/escape.h"

#include "render/common/entities.h"

namespace {

const char UPPER_HEX[] = "0123456789ABCDEF";
const char REPLACEMENT[] = "\xEF\xBF\xBD";  // U+FFFD

// Index of the first byte at or after i whose class has `bit`, or n.
inline uint32_t scan_run(const uint8_t* p, uint32_t i, uint32_t n, uint8_t bit) {
    const uint8_t* cc = CHAR_CLASS.bits;
    while (i + 4 <= n && !((cc[p[i]] | cc[p[i + 1]] | cc[p[i + 2]] | cc[p[i + 3]]) & bit)) i += 4;
    while (i < n && !(cc[p[i]] & bit)) i++;
    return i;
}

// Value of one digit; any other byte counts as 0 (the parser admits digits only).
inline uint32_t digit_value(uint8_t c, int hex) {
    if (c >= '0' && c <= '9') return c - '0';
    if (hex && c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

}  // namespace

void escape_html(Writer* w, const char* bytes, uint32_t n) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes);
    uint32_t run = 0;
    while (run < n) {
        uint32_t i = scan_run(p, run, n, CHAR_HTML_ESCAPE);
        writer_put(w, bytes + run, i - run);
        if (i == n) break;
        switch (p[i]) {
            case '"': writer_lit(w, "&quot;"); break;
            case '&': writer_lit(w, "&amp;"); break;
            case '<': writer_lit(w, "&lt;"); break;
            case '>': writer_lit(w, "&gt;"); break;
            default: break;  // NUL: dropped
        }
        run = i + 1;
    }
}

void escape_url(Writer* w, const char* bytes, uint32_t n) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes);
    uint32_t run = 0;
    while (run < n) {
        uint32_t i = scan_run(p, run, n, CHAR_URL_ESCAPE);
        writer_put(w, bytes + run, i - run);
        if (i == n) break;
        if (p[i] == '&') {
            writer_lit(w, "&amp;");
        } else {
            char pct[3] = {'%', UPPER_HEX[p[i] >> 4], UPPER_HEX[p[i] & 0xF]};
            writer_put(w, pct, 3);
        }
        run = i + 1;
    }
}

void write_plain(Writer* w, const char* bytes, uint32_t n) { writer_put(w, bytes, n); }

uint32_t encode_utf8(uint32_t cp, char* out) {
    if (cp == 0 || cp > 0x10FFFF) cp = 0xFFFD;
    if (cp < 0x80) {
        out[0] = char(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = char(0xC0 | (cp >> 6));
        out[1] = char(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = char(0xE0 | (cp >> 12));
        out[1] = char(0x80 | ((cp >> 6) & 0x3F));
        out[2] = char(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | ((cp >> 18) & 7));
    out[1] = char(0x80 | ((cp >> 12) & 0x3F));
    out[2] = char(0x80 | ((cp >> 6) & 0x3F));
    out[3] = char(0x80 | (cp & 0x3F));
    return 4;
}

uint32_t entity_decode(const char* text, uint32_t n, char* out) {
    if (n >= 4 && text[1] == '#') {
        int hex = text[2] == 'x' || text[2] == 'X';
        uint32_t cp = 0;
        // Digits sit between "&#" (or "&#x") and the final ';'. Saturating
        // keeps an over-long run out of range instead of wrapping into it.
        for (uint32_t i = hex ? 3 : 2; i + 1 < n; i++) {
            cp = cp * (hex ? 16 : 10) + digit_value(uint8_t(text[i]), hex);
            if (cp > 0x10FFFF) cp = 0x110000;
        }
        return encode_utf8(cp, out);
    }
    const EntityEntry* e = entity_lookup(text, n);
    if (!e) return 0;
    uint32_t len = encode_utf8(e->code1, out);
    if (e->code2) len += encode_utf8(e->code2, out + len);
    return len;
}

void render_entity(Writer* w, const char* text, uint32_t n, EscapeFn escaper) {
    char decoded[8];
    uint32_t len = entity_decode(text, n, decoded);
    if (len)
        escaper(w, decoded, len);
    else
        escaper(w, text, n);
}

void decode_entity(Writer* w, const char* text, uint32_t n) { render_entity(w, text, n, write_plain); }

void write_attr_string(Writer* w, const AttrString* s, EscapeFn escaper, int verbatim_entities) {
    if (!s->data || s->size == 0) return;
    if (!s->part_types || !s->part_offsets) {
        escaper(w, s->data, s->size);
        return;
    }
    for (uint32_t i = 0; s->part_offsets[i] < s->size; i++) {
        uint32_t beg = s->part_offsets[i];
        uint32_t end = s->part_offsets[i + 1];
        if (end > s->size) end = s->size;
        if (end < beg) end = beg;
        const char* part = s->data + beg;
        switch (s->part_types[i]) {
            case TEXT_ENTITY:
                if (verbatim_entities)
                    writer_put(w, part, end - beg);
                else
                    render_entity(w, part, end - beg, escaper);
                break;
            case TEXT_NULLCHAR: writer_put(w, REPLACEMENT, 3); break;
            default: escaper(w, part, end - beg); break;
        }
    }
}
