// The output sink shared by heal, every renderer and the binding, and the
// growable buffer that collects it. It lives with heal, the lowest layer that
// writes output, so that render/ may include heal/ and never the reverse.
#pragma once

#include <cstdint>

// Delivers `size` bytes that immediately follow the bytes of the previous call.
typedef void (*OutputFn)(const char* bytes, uint32_t size, void* userdata);

// Growable output block; zero-initialise before use, free `data` after.
struct OutputBuffer {
    char* data;         // null until the first non-empty write; never NUL-terminated
    uint32_t size;      // bytes written so far
    uint32_t capacity;  // bytes allocated in data
    int failed;         // growing failed; later writes are ignored
};

// OutputFn appending to the OutputBuffer given as userdata. Grows by
// grown_output_capacity (heal/growth.h); a size that would pass 32 bits
// fails like an allocation failure instead of wrapping.
void output_buffer_append(const char* bytes, uint32_t n, void* userdata);
