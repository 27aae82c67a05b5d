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
    // While `holding`, the bytes from position `hold_from` on stay in the
    // buffer when it makes room, so that they can still be taken back (the
    // line layout moves a word to the next row). A hold that would not
    // leave room is dropped.
    uint32_t hold_from;
    int holding;
    char buffer[WRITER_BUFFER_SIZE];
};

void writer_init(Writer* w, OutputFn output, void* userdata);

// Delivers the buffered bytes (one output call) and empties the buffer.
void writer_flush(Writer* w);

// Makes room for `need` more bytes, of which `counted` are already counted
// in position: delivers the buffered bytes but the held ones (see
// Writer::hold_from), or all of them when the hold cannot stay.
void writer_spill(Writer* w, uint32_t need, uint32_t counted);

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

// Copies n <= 32 bytes with overlapping fixed-size copies (no call).
[[gnu::always_inline]] inline void copy_short(void* dst, const void* src, uint32_t n) {
    uint8_t* q = static_cast<uint8_t*>(dst);
    const uint8_t* p = static_cast<const uint8_t*>(src);
    if (n >= 16) {
        memcpy(q, p, 16);
        memcpy(q + n - 16, p + n - 16, 16);
    } else if (n >= 8) {
        uint64_t a, b;
        memcpy(&a, p, 8);
        memcpy(&b, p + n - 8, 8);
        memcpy(q, &a, 8);
        memcpy(q + n - 8, &b, 8);
    } else if (n >= 4) {
        uint32_t a, b;
        memcpy(&a, p, 4);
        memcpy(&b, p + n - 4, 4);
        memcpy(q, &a, 4);
        memcpy(q + n - 4, &b, 4);
    } else if (n > 0) {
        uint8_t a = p[0], b = p[n / 2], c = p[n - 1];
        q[0] = a;
        q[n / 2] = b;
        q[n - 1] = c;
    }
}

// writer_put's fast path for pieces that are mostly short, inline where a
// call costs more than the copy: up to 16 bytes are copied with
// copy_short and true returned; false (nothing written) when the piece is
// longer or the buffer has no room for it, and the caller then calls
// writer_put.
inline bool writer_put_short(Writer* w, const char* bytes, uint32_t n) {
    if (n > 16 || w->used > WRITER_BUFFER_SIZE - 16) return false;
    copy_short(w->buffer + w->used, bytes, n);
    w->position += n;
    w->used += n;
    return true;
}

inline void writer_byte(Writer* w, char c) {
    if (w->used == WRITER_BUFFER_SIZE) writer_spill(w, 1, 0);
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
