// JSON writing: string escaping with UTF-8 repair, number and value checks,
// and the comma and nesting bookkeeping of JsonWriter.
#include "render/common/json.h"

#include <cstring>

#include "parser/attr_string.h"
#include "render/common/escape.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The array also holds a terminating NUL, so the replacement is written with an explicit length of
// 3.
const char REPLACEMENT[] = "\xEF\xBF\xBD";  // U+FFFD
const char LOWER_HEX[] = "0123456789abcdef";

enum JsonByteClass : uint8_t {
    JSON_PLAIN = 0,   // copied as it stands
    JSON_ESCAPE = 1,  // control byte, '"' or '\\'
    JSON_UTF8 = 2,    // from 0x80 up: part of a sequence to check
};

// Wraps the array in a struct because a constexpr function can't return a bare array.
struct JsonClassTable {
    uint8_t c[256];
};

// Runs at compile time. 0x7F counts as plain, since JSON requires escapes only below 0x20 and for
// the quote and the backslash.
constexpr JsonClassTable make_json_class() {
    JsonClassTable t = {};
    for (int b = 0; b < 256; b++)
        t.c[b] = b < 0x20 || b == '"' || b == '\\' ? JSON_ESCAPE
                 : b >= 0x80                       ? JSON_UTF8
                                                   : JSON_PLAIN;
    return t;
}

constexpr JsonClassTable JSON_CLASS = make_json_class();

inline bool in_range(uint8_t b, uint8_t lo, uint8_t hi) {
    return b >= lo && b <= hi;
}

// Length of the valid UTF-8 sequence at p[0, n) (p[0] >= 0x80), or 0 when
// it is invalid; then *bad is the length of the maximal invalid subpart
// (one U+FFFD replaces it).
uint32_t utf8_sequence(const uint8_t* p, uint32_t n, uint32_t* bad) {
    uint8_t b = p[0];
    uint32_t len;
    // Only the second byte has a range that depends on the lead byte; later bytes are plain
    // continuation bytes, 0x80 to 0xBF. Narrowing it here rejects overlong forms, surrogates and
    // values past U+10FFFF without decoding the character.
    uint8_t lo = 0x80, hi = 0xBF;  // range of the second byte
    if (in_range(b, 0xC2, 0xDF)) {
        len = 2;
    } else if (in_range(b, 0xE0, 0xEF)) {
        len = 3;
        if (b == 0xE0) lo = 0xA0;  // overlong below
        if (b == 0xED) hi = 0x9F;  // surrogates above
    } else if (in_range(b, 0xF0, 0xF4)) {
        len = 4;
        if (b == 0xF0) lo = 0x90;  // overlong below
        if (b == 0xF4) hi = 0x8F;  // past U+10FFFF above
    } else {
        *bad = 1;
        return 0;
    }
    // The k bytes before the failing one form the invalid subpart, and the failing byte is left
    // for the caller to examine afresh. E2 82 41 fails at k = 2, so two bytes become one U+FFFD
    // and the 'A' survives. ED A0 80 fails at k = 1, and the two stray continuation bytes then
    // fail one by one, giving three U+FFFD. A sequence cut off by n fails the same way.
    for (uint32_t k = 1; k < len; k++) {
        bool ok = k < n && (k == 1 ? in_range(p[k], lo, hi) : in_range(p[k], 0x80, 0xBF));
        if (!ok) {
            *bad = k;
            return 0;
        }
    }
    return len;
}

void write_escape(Writer* w, uint8_t c) {
    switch (c) {
        case '"':
            writer_lit(w, "\\\"");
            break;
        case '\\':
            writer_lit(w, "\\\\");
            break;
        case '\b':
            writer_lit(w, "\\b");
            break;
        case '\t':
            writer_lit(w, "\\t");
            break;
        case '\n':
            writer_lit(w, "\\n");
            break;
        case '\f':
            writer_lit(w, "\\f");
            break;
        case '\r':
            writer_lit(w, "\\r");
            break;
        default: {
            char u[6] = {'\\', 'u', '0', '0', LOWER_HEX[c >> 4], LOWER_HEX[c & 0xF]};
            writer_put(w, u, 6);
        }
    }
}

}  // namespace

void json_escape(Writer* w, const char* bytes, uint32_t n) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes);
    // Bytes from run up to i need no change and are written in one call once something must be
    // replaced, or at the end. Valid UTF-8 sequences stay inside the run.
    uint32_t run = 0;  // first byte not yet written
    uint32_t i = 0;
    while (i < n) {
#if defined(__SSE2__)
        // Sixteen bytes at a time while they are all plain ASCII; a short
        // rest is covered by the text's last sixteen bytes when there are
        // that many. The signed compare takes the control bytes and every
        // byte from 0x80 up.
        if (n >= 16) {
            // With fewer than sixteen bytes left, the load steps back to end exactly at n and so
            // never reads past the text. For n = 20 and i = 16 it loads from byte 4.
            uint32_t at = n - i >= 16 ? i : n - 16;
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
            __m128i hit = _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)),
                                       _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')),
                                                    _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
            // The shift drops the bits of bytes before i, which were handled already and may
            // include escapes. In the n = 20 example it is 12, so bit 0 stands for byte 16 and the
            // count of trailing zeros below is an offset from i.
            uint32_t mask = uint32_t(_mm_movemask_epi8(hit)) >> (i - at);
            if (mask == 0) {
                i = at + 16;
                continue;
            }
            i += uint32_t(__builtin_ctz(mask));
        }
#endif
        uint8_t cls = JSON_CLASS.c[p[i]];
        // After the vector step p[i] is never plain, so this branch serves texts shorter than
        // sixteen bytes and builds without SSE2.
        if (cls == JSON_PLAIN) {
            i++;
            continue;
        }
        if (cls == JSON_UTF8) {
            uint32_t bad = 0;
            uint32_t len = utf8_sequence(p + i, n - i, &bad);
            if (len) {
                i += len;
                continue;
            }
            // Writes the pending run first to keep the output in order, then restarts it after the
            // invalid bytes.
            writer_put(w, bytes + run, i - run);
            writer_put(w, REPLACEMENT, 3);
            i += bad;
            run = i;
            continue;
        }
        writer_put(w, bytes + run, i - run);
        write_escape(w, p[i]);
        run = ++i;
    }
    writer_put(w, bytes + run, n - run);
}

void json_string(Writer* w, const char* bytes, uint32_t n) {
    writer_byte(w, '"');
    json_escape(w, bytes, n);
    writer_byte(w, '"');
}

namespace {

inline bool is_digit(uint8_t c) {
    return c >= '0' && c <= '9';
}

// Reads a JSON number at p[*i, n); false when there is none.
bool scan_number(const uint8_t* p, uint32_t n, uint32_t* i) {
    uint32_t k = *i;
    if (k < n && p[k] == '-') k++;
    if (k >= n || !is_digit(p[k])) return false;
    if (p[k] == '0')
        k++;
    else
        while (k < n && is_digit(p[k])) k++;
    if (k < n && p[k] == '.') {
        k++;
        // A fraction needs at least one digit, so "1." is no number; the exponent below has the
        // same rule.
        if (k >= n || !is_digit(p[k])) return false;
        while (k < n && is_digit(p[k])) k++;
    }
    if (k < n && (p[k] == 'e' || p[k] == 'E')) {
        k++;
        if (k < n && (p[k] == '+' || p[k] == '-')) k++;
        if (k >= n || !is_digit(p[k])) return false;
        while (k < n && is_digit(p[k])) k++;
    }
    *i = k;
    return true;
}

inline bool is_hex(uint8_t c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Reads a JSON string at p[*i] == '"'; its bytes must be valid UTF-8 with
// no raw control bytes.
bool scan_string(const uint8_t* p, uint32_t n, uint32_t* i) {
    uint32_t k = *i + 1;
    while (k < n) {
        uint8_t c = p[k];
        if (c == '"') {
            *i = k + 1;
            return true;
        }
        if (c < 0x20) return false;
        if (c == '\\') {
            if (k + 1 >= n) return false;
            uint8_t e = p[k + 1];
            if (e == 'u') {
                // The escape spans p[k] to p[k + 5], so the last hex digit must lie before n.
                if (k + 5 >= n) return false;
                for (uint32_t h = 2; h < 6; h++)
                    if (!is_hex(p[k + h])) return false;
                k += 6;
            } else if (strchr("\"\\/bfnrt", e) && e) {
                k += 2;
            } else {
                return false;
            }
            continue;
        }
        if (c >= 0x80) {
            uint32_t bad = 0;
            uint32_t len = utf8_sequence(p + k, n - k, &bad);
            if (!len) return false;
            k += len;
            continue;
        }
        k++;
    }
    return false;
}

// May leave *i equal to n, so callers test the bound before they read a byte.
inline void skip_ws(const uint8_t* p, uint32_t n, uint32_t* i) {
    while (*i < n && (p[*i] == ' ' || p[*i] == '\t' || p[*i] == '\n' || p[*i] == '\r')) (*i)++;
}

// Needs *i <= n, or the unsigned subtraction would wrap. It doesn't look past the word: "truex"
// matches here and is rejected by the caller, which finds neither a comma, a bracket nor the end.
bool scan_literal(const uint8_t* p, uint32_t n, uint32_t* i, const char* word) {
    uint32_t len = uint32_t(strlen(word));
    if (n - *i < len || memcmp(p + *i, word, len) != 0) return false;
    *i += len;
    return true;
}

}  // namespace

// The scan must end exactly at n, which rejects "01", "1x" and surrounding whitespace.
bool json_is_number(const char* text, uint32_t n) {
    uint32_t i = 0;
    return scan_number(reinterpret_cast<const uint8_t*>(text), n, &i) && i == n;
}

// Alternates between two states: the top of the outer loop expects a value, and the inner loop
// handles what may follow one. For {"a":[1]} the brace branch consumes the key and colon, the
// bracket is pushed, 1 is scanned as a number, and the inner loop then closes both containers and
// finds the end.
bool json_is_value(const char* text, uint32_t n) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    // The open containers, innermost last: '[' or '{'. Iterative, so the
    // nesting of the text never reaches the call stack.
    uint8_t open[JSON_MAX_DEPTH];
    uint32_t depth = 0;
    uint32_t i = 0;
    for (;;) {
        // A value is expected here.
        skip_ws(p, n, &i);
        if (i >= n) return false;
        uint8_t c = p[i];
        bool scalar = true;
        if (c == '[' || c == '{') {
            // Checked before the push, so open never overflows; exactly JSON_MAX_DEPTH nested
            // containers still pass.
            if (depth == JSON_MAX_DEPTH) return false;
            open[depth++] = c;
            i++;
            skip_ws(p, n, &i);
            // An empty container is complete at once and counts as a finished value, so it skips
            // the scalar scan. Otherwise an object must have its first key and colon read before a
            // value is expected, while an array goes straight to its first value.
            if (i < n && p[i] == (c == '[' ? ']' : '}')) {
                depth--;
                i++;
            } else if (c == '{') {
                if (i >= n || p[i] != '"' || !scan_string(p, n, &i)) return false;
                skip_ws(p, n, &i);
                if (i >= n || p[i] != ':') return false;
                i++;
                continue;
            } else {
                continue;
            }
            scalar = false;
        }
        if (scalar) {
            bool ok = c == '"'   ? scan_string(p, n, &i)
                      : c == 't' ? scan_literal(p, n, &i, "true")
                      : c == 'f' ? scan_literal(p, n, &i, "false")
                      : c == 'n' ? scan_literal(p, n, &i, "null")
                                 : scan_number(p, n, &i);
            if (!ok) return false;
        }
        // After a value: close containers or move to the next item.
        for (;;) {
            skip_ws(p, n, &i);
            // Outside all containers the one value is finished, so only trailing whitespace may
            // follow; "1 2" fails here.
            if (depth == 0) return i == n;
            if (i >= n) return false;
            uint8_t top = open[depth - 1];
            // The closer must match the innermost container, so "[}" fails. After closing, the
            // loop runs again because the closed container is itself a value of the one around it.
            if (p[i] == (top == '[' ? ']' : '}')) {
                depth--;
                i++;
                continue;
            }
            if (p[i] != ',') return false;
            i++;
            // A comma in an object must be followed by a key and colon, which rules out {"a":1,}.
            // In an array the next pass expects a value, so "[1,]" fails because "]" is not a
            // number.
            if (top == '{') {
                skip_ws(p, n, &i);
                if (i >= n || p[i] != '"' || !scan_string(p, n, &i)) return false;
                skip_ws(p, n, &i);
                if (i >= n || p[i] != ':') return false;
                i++;
            }
            break;
        }
    }
}

void json_init(JsonWriter* j, Writer* out) {
    j->out = out;
    j->depth = 0;
    j->after_key = 0;
    // Only the outermost slot needs clearing; json_open clears each deeper one as it enters it.
    j->has_items[0] = 0;
}

void json_init_members(JsonWriter* j, Writer* out) {
    json_init(j, out);
    // Depth 1 stands for the brace written elsewhere. The first member therefore gets no comma,
    // and the caller must not end this object through the writer if the closing brace is also
    // written elsewhere.
    j->depth = 1;
    j->has_items[1] = 0;
}

void json_key(JsonWriter* j, const char* key, uint32_t n) {
    json_separator(j);
    json_string(j->out, key, n);
    writer_byte(j->out, ':');
    // Makes the separator call of the following value clear the flag instead of writing a comma
    // between key and value.
    j->after_key = 1;
}

void json_value_string(JsonWriter* j, const char* bytes, uint32_t n) {
    json_separator(j);
    json_string(j->out, bytes, n);
}

void json_value_u32(JsonWriter* j, uint32_t value) {
    json_separator(j);
    writer_u32(j->out, value);
}

void json_value_bool(JsonWriter* j, bool value) {
    json_separator(j);
    if (value)
        writer_lit(j->out, "true");
    else
        writer_lit(j->out, "false");
}

void json_value_null(JsonWriter* j) {
    json_separator(j);
    writer_lit(j->out, "null");
}

// The text goes out unescaped and unchecked, so malformed input would break the whole document.
void json_value_raw(JsonWriter* j, const char* json, uint32_t n) {
    json_separator(j);
    writer_put(j->out, json, n);
}

void json_members_raw(JsonWriter* j, const char* json, uint32_t n) {
    // Returns before the separator, since an empty splice would otherwise leave a stray comma and
    // mark the object as non-empty.
    if (n == 0) return;
    json_separator(j);
    writer_put(j->out, json, n);
}

// Alternates between raw stretches and decoded references, both passed through json_escape, so a
// decoded quote is escaped too. For a&quot;b the reference starts at 1 and is 6 bytes long: "a" is
// written, then \", and run moves to 7 for the "b". Splitting at "&" can't damage valid UTF-8,
// because an ASCII byte never occurs inside a multi-byte sequence.
void json_escape_decoded(Writer* w, const char* bytes, uint32_t n) {
    uint32_t run = 0;
    for (const char* amp = static_cast<const char*>(memchr(bytes, '&', n)); amp;) {
        uint32_t i = uint32_t(amp - bytes);
        uint32_t len = match_entity_ref(amp, n - i);
        char decoded[8];
        uint32_t out = len ? entity_decode(amp, len, decoded) : 0;
        if (out) {
            json_escape(w, bytes + run, i - run);
            json_escape(w, decoded, out);
            run = i + len;
        }
        // An "&" that decodes to nothing stays in the run and the search resumes one byte later.
        // Decoded output is never searched again, so &amp;lt; yields the text &lt; and not "<".
        uint32_t next = out ? i + len : i + 1;
        amp = next < n ? static_cast<const char*>(memchr(bytes + next, '&', n - next)) : nullptr;
    }
    json_escape(w, bytes + run, n - run);
}

// Writes the quotes itself so that prefix and name share one string. The prefix is not escaped, so
// it must be a plain ASCII character other than a quote or backslash.
void json_key_prefixed(JsonWriter* j, char prefix, const char* key, uint32_t n,
                       int decode_entities) {
    json_separator(j);
    writer_byte(j->out, '"');
    writer_byte(j->out, prefix);
    if (decode_entities)
        json_escape_decoded(j->out, key, n);
    else
        json_escape(j->out, key, n);
    writer_lit(j->out, "\":");
    j->after_key = 1;
}
