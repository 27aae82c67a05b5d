// The growable output buffer behind the binding and the heal-first step.
#include "heal/output.h"

#include <cstdlib>
#include <cstring>

#include "heal/growth.h"

// Collects successive chunks in one contiguous block, reallocating only when the next chunk does
// not fit.
void output_buffer_append(const char* bytes, uint32_t n, void* userdata) {
    OutputBuffer* b = static_cast<OutputBuffer*>(userdata);
    if (b->failed) return;
    uint64_t need = uint64_t(b->size) + n;
    if (need > b->capacity) {
        if (need > UINT32_MAX) {
            b->failed = 1;
            return;
        }
        uint32_t want = grown_output_capacity(b->capacity, uint32_t(n));
        // Held apart from data because a failed realloc returns null yet leaves the old block
        // allocated.
        char* p = static_cast<char*>(realloc(b->data, size_t(want)));
        if (!p) {
            b->failed = 1;
            return;
        }
        b->data = p;
        b->capacity = want;
    }
    // An empty first write leaves data null, which memcpy must not receive even for zero bytes.
    if (n) memcpy(b->data + b->size, bytes, n);
    b->size += n;
}
