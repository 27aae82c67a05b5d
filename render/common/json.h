// The one JSON writer of the renderers: string escaping (json_escape) and
// a token writer that places commas and keeps track of nesting.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/common/writer.h"

// Writes bytes as the inside of a JSON string (no quotes): '"' and '\\'
// and every control byte are escaped ("\b" "\t" "\n" "\f" "\r", else
// "\u00xx" in lower case); valid UTF-8 passes unchanged; each maximal
// invalid UTF-8 subsequence (a stray continuation byte, a truncated or
// overlong sequence, an encoded surrogate, a value past U+10FFFF) becomes
// one U+FFFD, so the output is valid UTF-8 for every input.
void json_escape(Writer* w, const char* bytes, uint32_t n);

// Writes a whole JSON string: '"', json_escape, '"'.
void json_string(Writer* w, const char* bytes, uint32_t n);

// True when text[0, n) is a JSON number (RFC 8259: "-"? int frac? exp?).
bool json_is_number(const char* text, uint32_t n);

// True when text[0, n) is exactly one JSON value, optionally surrounded by
// JSON whitespace. Checks in one pass with a bounded nesting depth
// (JSON_MAX_DEPTH); deeper text counts as invalid.
bool json_is_value(const char* text, uint32_t n);

// Deepest nesting a JsonWriter tracks. The AST opens at most 256 elements
// below its envelope; front matter is converted by a writer of its own.
constexpr uint32_t JSON_MAX_DEPTH = 320;

// Token writer: every value and key goes through it, and it writes the ","
// between the items of an array or the members of an object.
struct JsonWriter {
    Writer* out;
    uint32_t depth;  // open arrays and objects
    int after_key;   // a key was written; the next value needs no separator
    // has_items[d]: the container open at depth d holds an item already.
    // Past JSON_MAX_DEPTH the last slot is shared (callers stay below it).
    uint8_t has_items[JSON_MAX_DEPTH + 1];
};

void json_init(JsonWriter* j, Writer* out);

// Starts writing members of an object whose "{" someone else wrote (or will
// splice in): behaves as if inside an empty object.
void json_init_members(JsonWriter* j, Writer* out);

// Writes the "," an item needs at this point, and counts the item.
inline void json_separator(JsonWriter* j) {
    if (j->after_key) {
        j->after_key = 0;
        return;
    }
    uint32_t d = j->depth < JSON_MAX_DEPTH ? j->depth : JSON_MAX_DEPTH;
    if (j->has_items[d]) writer_byte(j->out, ',');
    j->has_items[d] = 1;
}

// Opening and closing brackets; inline, since a tree writes one pair per node.
inline void json_open(JsonWriter* j, char bracket) {
    json_separator(j);
    writer_byte(j->out, bracket);
    j->depth++;
    if (j->depth <= JSON_MAX_DEPTH) j->has_items[j->depth] = 0;
}

inline void json_close(JsonWriter* j, char bracket) {
    writer_byte(j->out, bracket);
    if (j->depth > 0) j->depth--;
    j->after_key = 0;
}

inline void json_begin_object(JsonWriter* j) {
    json_open(j, '{');
}
inline void json_end_object(JsonWriter* j) {
    json_close(j, '}');
}
inline void json_begin_array(JsonWriter* j) {
    json_open(j, '[');
}
inline void json_end_array(JsonWriter* j) {
    json_close(j, ']');
}

// An object member's key (any bytes, escaped) and the ":" after it.
void json_key(JsonWriter* j, const char* key, uint32_t n);

// A key known to need no escaping, written as it stands.
template <size_t N>
inline void json_key_lit(JsonWriter* j, const char (&key)[N]) {
    json_separator(j);
    writer_byte(j->out, '"');
    writer_put(j->out, key, uint32_t(N - 1));
    writer_lit(j->out, "\":");
    j->after_key = 1;
}

void json_value_string(JsonWriter* j, const char* bytes, uint32_t n);
void json_value_u32(JsonWriter* j, uint32_t value);
void json_value_bool(JsonWriter* j, bool value);
void json_value_null(JsonWriter* j);

// A value given as JSON text that the caller has checked (json_is_value,
// json_is_number or a literal).
void json_value_raw(JsonWriter* j, const char* json, uint32_t n);

// Members given as JSON text ("k":v,...) without braces, spliced into the
// open object: a "," first when the object holds members already.
void json_members_raw(JsonWriter* j, const char* json, uint32_t n);

// json_escape of raw document text with its entity references ("&amp;",
// "&#123;", "&#x1F;") decoded; unknown names stay as written.
void json_escape_decoded(Writer* w, const char* bytes, uint32_t n);

// A key made of a literal prefix and escaped bytes (":" + name for the
// flag and bound attributes), and the ":" after it.
void json_key_prefixed(JsonWriter* j, char prefix, const char* key, uint32_t n,
                       int decode_entities);
