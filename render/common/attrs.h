// The attribute-block grammar ("#id .class key=value flag :bound=value")
// and its HTML form.
#pragma once

#include <cstdint>

#include "render/common/writer.h"

enum AttrKind : int {
    ATTR_VALUE = 0,  // key=value
    ATTR_FLAG = 1,   // bare key
    ATTR_BOUND = 2,  // :key=value (the ':' is not part of key)
};

struct AttrEntry {
    AttrKind kind;
    const char* key;  // points into the attribute string
    uint32_t key_size;
    const char* value;  // points into the attribute string; null for ATTR_FLAG
    uint32_t value_size;
};

// Fixed bounds keep parse_attributes allocation-free; what does not fit is
// scanned and dropped.
constexpr uint32_t ATTR_MAX_ENTRIES = 32;
constexpr uint32_t ATTR_CLASS_CAPACITY = 512;  // at most 511 bytes are used

struct AttrSet {
    AttrEntry entries[ATTR_MAX_ENTRIES];   // in input order
    int entry_count;                       // entries used
    char class_text[ATTR_CLASS_CAPACITY];  // class names joined by one space, not NUL-terminated
    uint32_t class_size;                   // bytes used in class_text
    const char* id;  // the first id; points into the attribute string, or null
    uint32_t id_size;
};

// Tokenises a raw attribute string (the text between the braces) into *out.
// Nothing is allocated; pointers in *out point into text. Classes merge in
// order: ".a class=b .c" gives "a b c". The first id wins, whether written
// "#a" or "id=a"; later ones are dropped.
void parse_attributes(const char* text, uint32_t size, AttrSet* out);

// An attribute name that is written: an ASCII letter, then ASCII letters,
// digits, '-', '_', ':' and '.'. Anything else (a '/', a quote, '=', '<',
// a control or non-ASCII byte) could end the name early in a browser and
// start another attribute, so such names are dropped.
int attr_name_valid(const char* name, uint32_t n);

// The names already written on one tag, so that none is written twice
// (compared ASCII case-insensitively, as HTML does). Names are kept as
// 64-bit hashes, so the set outlives the bytes it was given; a collision
// could only drop an attribute, never repeat one. A full set takes no more
// names: what does not fit is not written.
constexpr uint32_t ATTR_NAMES_MAX = 112;
struct AttrNames {
    uint64_t hashes[ATTR_NAMES_MAX];
    uint32_t count;
};

// Adds a name; 0 when it is already in the set or the set is full.
int attr_names_add(AttrNames* set, const char* name, uint32_t n);

// Writes " name" or " name=\"value\"" (value through escape_html) when the
// name is well formed and not yet on the tag; with `safe`, also only when
// the safe-mode allow-list has it, and with an empty value when the value
// fails its check. Returns 1 when written.
int write_attribute(Writer* w, AttrNames* names, const char* name, uint32_t name_size,
                    const char* value, uint32_t value_size, int has_value, int safe);

// Parses an attribute string and writes it as HTML attributes, each after
// one space: id first, then the entries in order, then class. Each name is
// written once: one already in `names` (the element's own attributes, put
// there by the caller) or met earlier in the string is dropped, so the
// element's own attribute wins. `names` may be null for a tag with no
// attributes of its own.
void render_attributes(Writer* w, const char* text, uint32_t size, AttrNames* names = nullptr,
                       int safe = 0);
