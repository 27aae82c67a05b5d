// Buffered output sink: flushing and the long-write path.
#include "render/common/writer.h"

// Small writes collect in the buffer and reach output when room is needed or on a flush; a piece
// of a whole buffer or more can go straight through.
void writer_init(Writer* w, OutputFn output, void* userdata) {
    w->output = output;
    w->userdata = userdata;
    w->position = 0;
    w->used = 0;
    w->hold_from = 0;
    w->holding = 0;
}

void writer_flush(Writer* w) {
    if (w->used == 0) return;
    w->output(w->buffer, w->used, w->userdata);
    w->used = 0;
}

void writer_spill(Writer* w, uint32_t need, uint32_t counted) {
    if (w->holding) {
        // writer_put has already added its bytes to position, so they come off here: position
        // 5000, counted 100, hold_from 4800 keeps 100.
        uint32_t keep = w->position - counted - w->hold_from;
        // A hold spanning all buffered bytes would free nothing, so it is dropped.
        if (keep < w->used && keep + need <= WRITER_BUFFER_SIZE) {
            uint32_t out = w->used - keep;
            w->output(w->buffer, out, w->userdata);
            memmove(w->buffer, w->buffer + out, keep);
            w->used = keep;
            return;
        }
        w->holding = 0;
    }
    writer_flush(w);
}

void writer_put_long(Writer* w, const char* bytes, uint32_t n) {
    if (w->holding) {
        writer_spill(w, n, n);
        if (n <= WRITER_BUFFER_SIZE - w->used) {
            memcpy(w->buffer + w->used, bytes, n);
            w->used += n;
            return;
        }
    }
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
        // Digits fill from the end, lowest first; ten fit 4294967295, and 0 still yields one.
        digits[sizeof digits - 1 - n++] = char('0' + value % 10);
        value /= 10;
    } while (value);
    writer_put(w, digits + sizeof digits - n, n);
}
