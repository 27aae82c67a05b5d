// The table of named character references and its lookup.
#pragma once

#include <cstdint>

struct EntityEntry {
    const char* name;  // full reference with '&' and ';', e.g. "&amp;"
    uint32_t code1;    // first code point
    uint32_t code2;    // second code point, 0 when there is none
};

constexpr uint32_t ENTITY_COUNT = 2125;

// Sorted by name as unsigned bytes; generated, see entity_table.inc.
extern const EntityEntry ENTITY_TABLE[ENTITY_COUNT];

// Finds the entry whose name equals text[0, size) exactly ("&" to ";",
// not NUL-terminated), or returns null.
const EntityEntry* entity_lookup(const char* text, uint32_t size);
