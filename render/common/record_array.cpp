// Doubling growth of the renderers' record arrays.
#include "render/common/record_array.h"

#include <cstdlib>

// Grows a full array through realloc, checking the doubled capacity and its size in bytes for
// overflow first, and changes pointer and capacity only once realloc has succeeded.
int record_array_reserve(void** items, uint32_t count, uint32_t* capacity, size_t elem_size,
                         uint32_t first) {
    if (count < *capacity) return 0;
    if (*capacity > UINT32_MAX / 2) return -1;
    uint32_t next = *capacity ? *capacity * 2 : first;
    if (size_t(next) > SIZE_MAX / elem_size) return -1;
    void* p = realloc(*items, size_t(next) * elem_size);
    if (!p) return -1;
    *items = p;
    *capacity = next;
    return 0;
}
