// The growth rule of the renderers' record arrays (code-block records,
// headings, layout frames): the capacity doubles from a first size.
#pragma once

#include <cstddef>
#include <cstdint>

// Makes room for one more element in *items, which holds `count` of
// *capacity elements of `elem_size` bytes; a full array doubles (from
// `first` when empty). Returns 0, or -1 leaving the array as it was when
// realloc fails or the capacity would pass 32 bits.
int record_array_reserve(void** items, uint32_t count, uint32_t* capacity, size_t elem_size,
                         uint32_t first);

template <typename T>
int record_array_reserve_for(T** items, uint32_t count, uint32_t* capacity, uint32_t first) {
    void* p = *items;
    int rc = record_array_reserve(&p, count, capacity, sizeof(T), first);
    *items = static_cast<T*>(p);
    return rc;
}
