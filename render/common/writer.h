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

// writer_put's fast path for pieces that are mostly short, inline where a
// call costs more than the copy: up to 16 bytes are copied with two
// overlapping fixed-size copies and true returned; false (nothing written)
// when the piece is longer or the buffer has no room for it, and the
// caller then calls writer_put.
inline bool writer_put_short(Writer* w, const char* bytes, uint32_t n) {
    if (n > 16 || w->used > WRITER_BUFFER_SIZE - 16) return false;
    char* q = w->buffer + w->used;
    if (n >= 8) {
        uint64_t a, b;
        memcpy(&a, bytes, 8);
        memcpy(&b, bytes + n - 8, 8);
        memcpy(q, &a, 8);
        memcpy(q + n - 8, &b, 8);
    } else if (n >= 4) {
        uint32_t a, b;
        memcpy(&a, bytes, 4);
        memcpy(&b, bytes + n - 4, 4);
        memcpy(q, &a, 4);
        memcpy(q + n - 4, &b, 4);
    } else {
        for (uint32_t i = 0; i < n; i++) q[i] = bytes[i];
    }
    w->position += n;
    w->used = uint32_t(q + n - w->buffer);
    return true;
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
