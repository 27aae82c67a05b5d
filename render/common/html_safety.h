// Safe-mode policy for HTML written from untrusted Markdown: the URL scheme
// allow-list, the attribute and element allow-lists and the value checks.
#pragma once

#include <cstdint>

#include "parser/parser.h"

// What a value is checked for. Every kind rejects a value that closes a
// comment or a raw-text element when the markup is re-read ("-->", "]>",
// "</style", ...); the URL kinds also reject disallowed schemes.
enum ValueKind : uint32_t {
    VALUE_TEXT = 0,   // title, alt, class, data-*: no scheme check
    VALUE_URL = 1,    // http, https, mailto, tel, relative URLs and fragments
    VALUE_IMAGE = 2,  // VALUE_URL plus data:image/png|gif|jpeg|webp
};

// A value checked piece by piece (the decoded bytes a browser would see),
// without copying it.
struct ValueScan {
    uint32_t kind;       // ValueKind
    int phase;           // scheme scanner state (html_safety.cpp)
    uint32_t word_size;  // scheme or data-URL type bytes seen
    char word[12];       // their first bytes, lower-cased
    char utf8[4];        // a multi-byte character being read in the scheme
    uint32_t utf8_size;
    uint32_t utf8_need;
    char tail[10];  // the last decoded bytes, lower-cased, for the breakout check
    uint32_t tail_size;
    int unsafe;  // a breakout sequence or a disallowed scheme was seen
};

void value_scan_init(ValueScan* v, ValueKind kind);
void value_scan_feed(ValueScan* v, const char* bytes, uint32_t n);
// 1 when everything fed is safe for its kind.
int value_scan_safe(const ValueScan* v);

// Whole values: raw bytes (as written in an attribute block or YAML), an
// AttrString (entity parts decoded as the browser decodes them, whatever
// HTML_VERBATIM_ENTITIES says), or HTML-escaped bytes the renderer wrote.
int raw_value_safe(const char* bytes, uint32_t n, ValueKind kind);
int attr_string_value_safe(const AttrString* s, ValueKind kind);
int escaped_value_safe(const char* html, uint32_t n, ValueKind kind);

// How an attribute from an attribute block or props may be written in safe
// mode.
enum SafeAttr {
    SAFE_ATTR_DROP = 0,  // not on the allow-list
    SAFE_ATTR_TEXT = 1,  // allowed; value checked as VALUE_TEXT
    SAFE_ATTR_WORD = 2,  // allowed; value must not look like a URL with a disallowed scheme
    SAFE_ATTR_ID = 3,    // id: VALUE_TEXT and not a name DOM clobbering uses
};
SafeAttr safe_attribute(const char* name, uint32_t n);

// 1 when an id value names a property of a document or form element.
int id_clobbers(const char* value, uint32_t n);

// 1 when a component name may become an element of that name in safe mode:
// a harmless element of the allow-list or a valid custom-element name
// (ASCII case ignored either way).
int safe_element_name(const char* name, uint32_t n);
