// The heal text buffer (one block, grown in place) and the scanning rules
// shared by the heal passes.
#include "heal/heal_buffer.h"

#include <cstring>

#include "heal/growth.h"

namespace {

// The largest block the 32-bit length and capacity can describe.
constexpr uint64_t kMaxCapacity = UINT32_MAX;

}  // namespace

int heal_buffer_init(HealBuffer* b, const char* input, uint32_t size,
                     const HealAllocator* allocator) {
    *b = HealBuffer{};
    b->allocator = allocator;
    // The first block, grown from nothing: size + 64, capped at 4 GiB - 1; a
    // larger input still gets its copy, and any growth beyond the cap fails
    // like an allocation would.
    uint32_t capacity = grown_byte_capacity(0, size);
    b->data = static_cast<char*>(allocator->allocate(capacity, allocator->ctx));
    if (!b->data) {
        b->failed = 1;
        return -1;
    }
    b->capacity = capacity;
    memcpy(b->data, input, size);
    b->length = size;
    return 0;
}

void heal_buffer_free(HealBuffer* b) {
    if (b->data) b->allocator->release(b->data, b->allocator->ctx);
    b->data = nullptr;
    b->length = 0;
    b->capacity = 0;
}

int heal_buffer_reserve(HealBuffer* b, uint32_t n) {
    if (b->failed) return -1;
    if (uint64_t(b->length) + n <= b->capacity) return 0;
    if (uint64_t(b->length) + n > kMaxCapacity) {
        b->failed = 1;
        return -1;
    }
    uint32_t capacity = grown_byte_capacity(b->capacity, n);
    char* p = static_cast<char*>(b->allocator->reallocate(b->data, capacity, b->allocator->ctx));
    if (!p) {
        b->failed = 1;
        return -1;
    }
    b->data = p;
    b->capacity = capacity;
    return 0;
}

void heal_buffer_append(HealBuffer* b, const char* bytes, uint32_t n) {
    if (heal_buffer_reserve(b, n) != 0) return;
    memcpy(b->data + b->length, bytes, n);
    b->length += n;
}

void heal_buffer_prepend(HealBuffer* b, const char* bytes, uint32_t n) {
    if (heal_buffer_reserve(b, n) != 0) return;
    memmove(b->data + n, b->data, b->length);
    memcpy(b->data, bytes, n);
    b->length += n;
}

void heal_buffer_adopt(HealBuffer* b, char* block, uint32_t capacity, uint32_t length) {
    b->allocator->release(b->data, b->allocator->ctx);
    b->data = block;
    b->capacity = capacity;
    b->length = length;
}

void heal_buffer_cut_trim(HealBuffer* b, uint32_t length) {
    while (length > 0 && (b->data[length - 1] == ' ' || b->data[length - 1] == '\t')) length--;
    b->length = length;
}

bool is_escaped(const char* t, uint32_t p) {
    uint32_t run = 0;
    while (p > run && t[p - run - 1] == '\\') run++;
    return run % 2 == 1;
}

void fence_cursor_init(FenceCursor* c, const char* t, uint32_t length) {
    *c = FenceCursor{t, length, 0, false};
}

bool fence_cursor_open_at(FenceCursor* c, uint32_t n) {
    const char* t = c->text;
    // A marker must lie wholly before n; offsets n-2 and n-1 stay unvisited
    // so that a later, larger query can still find a marker there.
    while (c->pos + 2 < n) {
        const void* hit = memchr(t + c->pos, '`', n - 2 - c->pos);
        if (!hit) {
            c->pos = n - 2;
            break;
        }
        uint32_t p = uint32_t(static_cast<const char*>(hit) - t);
        if (t[p + 1] != '`' || t[p + 2] != '`') {
            c->pos = p + 1;
            continue;
        }
        if (!is_escaped(t, p)) c->open = !c->open;
        // The rest of the marker's line is passed over; scanning resumes at
        // its line feed (or never, on the last line).
        const void* lf = memchr(t + p + 3, '\n', c->length - (p + 3));
        c->pos = lf ? uint32_t(static_cast<const char*>(lf) - t) : c->length;
    }
    return c->open;
}

bool fence_open_at(const char* t, uint32_t length, uint32_t n) {
    FenceCursor c;
    fence_cursor_init(&c, t, length);
    return fence_cursor_open_at(&c, n);
}

uint32_t count_fence_runs(const char* t, uint32_t n) {
    uint32_t count = 0;
    uint32_t pos = 0;
    while (pos + 2 < n) {
        const void* hit = memchr(t + pos, '`', n - 2 - pos);
        if (!hit) break;
        uint32_t p = uint32_t(static_cast<const char*>(hit) - t);
        if (t[p + 1] != '`' || t[p + 2] != '`') {
            pos = p + 1;
            continue;
        }
        if (!is_escaped(t, p)) count++;
        pos = p + 3;
        while (pos < n && t[pos] == '`') pos++;
    }
    return count;
}

uint32_t count_pairs(const char* t, uint32_t length, char d) {
    uint32_t count = 0;
    bool inside = false;
    uint32_t i = 0;
    while (i < length) {
        // Only backticks and d change anything.
        i = heal_find_either(t, i, length, '`', d);
        if (i >= length) break;
        char c = t[i];
        if (c == '`' && heal_fence_marker(t, i, length)) {
            inside = !inside;
            i += 3;
        } else if (c == d && !inside && i + 1 < length && t[i + 1] == d) {
            count++;
            i += 2;
        } else {
            i++;
        }
    }
    return count;
}

void math_cursor_init(MathCursor* m, const char* t, uint32_t length) {
    *m = MathCursor{t, length, 0, false, false};
}

bool math_open_at(MathCursor* m, uint32_t j) {
    const char* t = m->text;
    uint32_t pos = m->pos;
    while (pos < j) {
        // Only backslashes and "$" change the state.
        pos = heal_find_either(t, pos, j, '\\', '$');
        if (pos >= j) break;
        char c = t[pos];
        if (c == '\\') {
            pos += 2;  // the escaped byte is passed over
        } else if (c == '$') {
            if (pos + 1 < m->length && t[pos + 1] == '$') {
                m->display = !m->display;
                pos += 2;
            } else {
                if (!m->display) m->in_inline = !m->in_inline;
                pos++;
            }
        } else {
            pos++;
        }
    }
    m->pos = pos;
    return m->display || m->in_inline;
}
