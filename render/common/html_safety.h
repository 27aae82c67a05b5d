// Safe-mode policy for HTML written from untrusted Markdown: the URL scheme
// allow-list, the attribute and element allow-lists and the value checks.
#pragma once

#include <cstdint>

#include "parser/parser.h"
#include "render/common/escape.h"
#include "render/common/writer.h"

// What a value is checked for. Every kind rejects a value that closes a
// comment or a raw-text element when the markup is re-read ("-->", "]>",
// "</style", ...); the URL kinds also reject disallowed schemes.
enum ValueKind : uint32_t {
    VALUE_TEXT = 0,   // title, alt, class, data-*: no scheme check
    VALUE_URL = 1,    // http, https, mailto, tel, relative URLs and fragments
    VALUE_IMAGE = 2,  // VALUE_URL plus data:image/png|gif|jpeg|webp
};

// Safe mode writes every attribute value as the browser is to see it: NUL,
// the C0 controls other than tab and line feed, DEL and the C1 controls
// (U+0080 to U+009F) are dropped, tab and line feed become spaces. The
// checks below judge exactly those bytes, after every other transformation
// of the writer (entities decoded, NUL parts as U+FFFD).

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
    int unsafe;   // a breakout sequence or a disallowed scheme was seen
    int held_c2;  // a 0xC2 lead byte waits: it may start a C1 control
    int upper;    // the scheme word held an upper-case letter
};

void value_scan_init(ValueScan* v, ValueKind kind);
// Feeds bytes as written: the safe-mode value filter applies first.
void value_scan_feed(ValueScan* v, const char* bytes, uint32_t n);
// 1 when everything fed is safe for its kind.
int value_scan_safe(const ValueScan* v);

// Whole values: raw bytes (as written in an attribute block or YAML), an
// AttrString (entity parts decoded as the browser decodes them, whatever
// HTML_VERBATIM_ENTITIES says) after `prefix` (the fixed start of the
// value, such as "language-"; may be null), or HTML-escaped bytes the
// renderer wrote.
int raw_value_safe(const char* bytes, uint32_t n, ValueKind kind);
int attr_string_value_safe(const AttrString* s, ValueKind kind, const char* prefix = nullptr);
int escaped_value_safe(const char* html, uint32_t n, ValueKind kind);

// Writers of safe-mode values: the same bytes the checks judged, through
// the value filter. Raw bytes go through escape_html; an AttrString through
// `escaper`, its entity parts verbatim when `verbatim_entities` is set
// unless one stands for a character the filter drops (it is decoded and
// dropped then); escaped HTML is copied with the filter applied.
void write_safe_raw_value(Writer* w, const char* bytes, uint32_t n);
void write_safe_attr_string(Writer* w, const AttrString* s, EscapeFn escaper,
                            int verbatim_entities);
void write_safe_escaped_value(Writer* w, const char* html, uint32_t n);

// escape_html and escape_url with the value filter first.
void escape_html_value(Writer* w, const char* bytes, uint32_t n);
void escape_url_value(Writer* w, const char* bytes, uint32_t n);

// How an attribute from an attribute block or props may be written in safe
// mode.
enum SafeAttr {
    SAFE_ATTR_DROP = 0,  // not on the allow-list
    SAFE_ATTR_TEXT = 1,  // allowed; value checked as VALUE_TEXT
    SAFE_ATTR_WORD = 2,  // allowed; value must not look like a URL with a disallowed scheme
    SAFE_ATTR_ID = 3,    // id: VALUE_TEXT and not a name DOM clobbering uses
};
SafeAttr safe_attribute(const char* name, uint32_t n);

// 1 when an id value names a property of a document or form element in
// jsdom or Chromium, or starts with "on" (the value as written: filtered,
// then trimmed as JavaScript trims).
int id_clobbers(const char* value, uint32_t n);

// 1 when a component name may become an element of that name in safe mode:
// a harmless element of the allow-list or a valid custom-element name
// (ASCII case ignored either way).
int safe_element_name(const char* name, uint32_t n);
