// The renderers' growable byte buffer (pending tags, collected front matter).
#pragma once

#include <cstdint>

struct ByteBuffer {
    char* data;         // owned; null until the first append
    uint32_t size;      // bytes used
    uint32_t capacity;  // bytes allocated
};

// Appends n bytes, growing by grown_byte_capacity (heal/growth.h). Returns -1
// and leaves the buffer unchanged when realloc fails or the size would pass
// 32 bits; the caller then drops those bytes.
int byte_buffer_append(ByteBuffer* b, const char* bytes, uint32_t n);

// Makes room for n more bytes without adding any (for writers that fill
// the buffer themselves). Returns -1, the buffer unchanged, as append does.
int byte_buffer_reserve(ByteBuffer* b, uint32_t n);

// OutputFn appending to the ByteBuffer given as userdata; failed appends
// are dropped.
void byte_buffer_output(const char* bytes, uint32_t n, void* userdata);

void byte_buffer_free(ByteBuffer* b);
