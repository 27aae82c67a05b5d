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
    const char* id;                        // points into the attribute string, or null
    uint32_t id_size;
};

// Tokenises a raw attribute string (the text between the braces) into *out.
// Nothing is allocated; pointers in *out point into text.
void parse_attributes(const char* text, uint32_t size, AttrSet* out);

// Parses an attribute string and writes it as HTML attributes, each after
// one space: id first, then the entries in order, then class.
void render_attributes(Writer* w, const char* text, uint32_t size);
