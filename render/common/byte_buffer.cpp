// Growable byte buffer with overflow-checked growth.
#include "render/common/byte_buffer.h"

#include <cstdlib>
#include <cstring>

#include "heal/growth.h"

namespace {

// Room for n more bytes; the callers have checked that it is missing or
// let it be checked here.
inline int reserve(ByteBuffer* b, uint32_t n) {
    uint64_t need = uint64_t(b->size) + n;
    if (need > UINT32_MAX) return -1;
    if (need > b->capacity) {
        uint32_t want = grown_byte_capacity(b->capacity, n);
        char* p = static_cast<char*>(realloc(b->data, size_t(want)));
        if (!p) return -1;
        b->data = p;
        b->capacity = want;
    }
    return 0;
}

}  // namespace

int byte_buffer_reserve(ByteBuffer* b, uint32_t n) {
    return reserve(b, n);
}

int byte_buffer_append(ByteBuffer* b, const char* bytes, uint32_t n) {
    if (n == 0) return 0;
    if (reserve(b, n) < 0) return -1;
    memcpy(b->data + b->size, bytes, n);
    b->size += n;
    return 0;
}

void byte_buffer_output(const char* bytes, uint32_t n, void* userdata) {
    byte_buffer_append(static_cast<ByteBuffer*>(userdata), bytes, n);
}

void byte_buffer_free(ByteBuffer* b) {
    free(b->data);
    b->data = nullptr;
    b->size = 0;
    b->capacity = 0;
}
