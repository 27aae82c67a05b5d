// The parser's growable array: items, count and capacity in elements, with
// the capacity its first growth allocates. Grown by ctx_array_reserve
// (parser/context.h) by the parser's one growth rule.
#pragma once

#include <cstdint>
#include <cstdlib>

template <typename T, uint32_t First = 16>
struct ParserArray {
    T* items;
    uint32_t count;     // elements in use
    uint32_t capacity;  // elements allocated
};

// Frees the items and zeroes the record.
template <typename T, uint32_t First>
void parser_array_free(ParserArray<T, First>* a) {
    free(a->items);
    *a = ParserArray<T, First>{};
}
