// Buffered output sink: flushing and the long-write path.
#include "render/common/writer.h"

// Collects small writes in a fixed buffer and hands them on in order when it fills or is flushed.
void writer_init(Writer* w, OutputFn output, void* userdata) {
    w->output = output;
    w->userdata = userdata;
    w->position = 0;
    w->used = 0;
}

void writer_flush(Writer* w) {
    if (w->used == 0) return;
    w->output(w->buffer, w->used, w->userdata);
    w->used = 0;
}

// writer_put has already added n to position, so it is not counted here.
void writer_put_long(Writer* w, const char* bytes, uint32_t n) {
    writer_flush(w);
    if (n >= WRITER_BUFFER_SIZE) {
        w->output(bytes, n, w->userdata);
        return;
    }
    memcpy(w->buffer, bytes, n);
    w->used = n;
}

void writer_u32(Writer* w, uint32_t value) {
    char digits[10];
    uint32_t n = 0;
    do {
        // Fills from the end: 305 takes the last three slots.
        digits[sizeof digits - 1 - n++] = char('0' + value % 10);
        value /= 10;
    } while (value);
    writer_put(w, digits + sizeof digits - n, n);
}
