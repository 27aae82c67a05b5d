// Buffered output sink shared by the renderers: batches small writes and
// hands them to the caller's OutputFn, counting every byte written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "heal/output.h"

// Big enough that tags and short runs cost a memcpy, small enough to sit in
// a renderer's state on the stack. Writes this long or longer bypass it.
constexpr uint32_t WRITER_BUFFER_SIZE = 4096;

struct Writer {
    OutputFn output;    // where the bytes finally go
    void* userdata;     // handed to output
    uint32_t position;  // bytes written so far, buffered ones included (wraps past 4 GiB)
    uint32_t used;      // bytes waiting in buffer
    char buffer[WRITER_BUFFER_SIZE];
};

void writer_init(Writer* w, OutputFn output, void* userdata);

// Delivers the buffered bytes (one output call) and empties the buffer.
void writer_flush(Writer* w);

// Slow path of writer_put: flushes, then buffers or passes the bytes on.
void writer_put_long(Writer* w, const char* bytes, uint32_t n);

inline void writer_put(Writer* w, const char* bytes, uint32_t n) {
    if (n == 0) return;
    w->position += n;
    if (n <= WRITER_BUFFER_SIZE - w->used) {
        memcpy(w->buffer + w->used, bytes, n);
        w->used += n;
        return;
    }
    writer_put_long(w, bytes, n);
}

inline void writer_byte(Writer* w, char c) {
    if (w->used == WRITER_BUFFER_SIZE) writer_flush(w);
    w->buffer[w->used++] = c;
    w->position++;
}

// Writes a string literal without its terminating NUL.
template <size_t N>
inline void writer_lit(Writer* w, const char (&literal)[N]) {
    writer_put(w, literal, uint32_t(N - 1));
}

// Writes `value` in decimal ("%u").
void writer_u32(Writer* w, uint32_t value);
