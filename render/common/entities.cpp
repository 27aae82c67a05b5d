// Named character references: the generated table and a bisection lookup.
#include "render/common/entities.h"

#include <cstdlib>
#include <cstring>

constexpr EntityEntry ENTITY_TABLE[ENTITY_COUNT] = {
#include "render/common/entity_table.inc"
};

namespace {

// Shortest and longest names ("&gt;", "&CounterClockwiseContourIntegral;").
constexpr uint32_t ENTITY_NAME_MIN = 4;
constexpr uint32_t ENTITY_NAME_MAX = 33;

constexpr int name_compare(const char* a, const char* b) {
    for (;; a++, b++) {
        unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
}

constexpr bool table_sorted() {
    for (uint32_t i = 1; i < ENTITY_COUNT; i++)
        if (name_compare(ENTITY_TABLE[i - 1].name, ENTITY_TABLE[i].name) >= 0) return false;
    return true;
}
static_assert(table_sorted(), "entity table must be strictly sorted by unsigned bytes");

struct Query {
    const char* text;
    uint32_t size;
};

// Exact comparison: strncmp over the query's bytes, then a query that is a
// proper prefix of the name sorts before it (so "&amp" never hits "&amp;").
int compare_entry(const void* key, const void* element) {
    const Query* q = static_cast<const Query*>(key);
    const char* name = static_cast<const EntityEntry*>(element)->name;
    int c = strncmp(q->text, name, q->size);
    if (c != 0) return c;
    return name[q->size] == '\0' ? 0 : -1;
}

}  // namespace

const EntityEntry* entity_lookup(const char* text, uint32_t size) {
    if (!text || size < ENTITY_NAME_MIN || size > ENTITY_NAME_MAX) return nullptr;
    // With no NUL in the query, strncmp returning 0 means the name holds at
    // least `size` bytes, so compare_entry may read name[size].
    if (memchr(text, '\0', size)) return nullptr;
    Query q = {text, size};
    return static_cast<const EntityEntry*>(
        bsearch(&q, ENTITY_TABLE, ENTITY_COUNT, sizeof(EntityEntry), compare_entry));
}
