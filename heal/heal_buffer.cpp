// The heal text buffer: one block, grown in place.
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

void heal_buffer_insert(HealBuffer* b, uint32_t at, const char* bytes, uint32_t n) {
    if (heal_buffer_reserve(b, n) != 0) return;
    memmove(b->data + at + n, b->data + at, b->length - at);
    memcpy(b->data + at, bytes, n);
    b->length += n;
}

void heal_buffer_remove(HealBuffer* b, uint32_t at) {
    memmove(b->data + at, b->data + at + 1, b->length - at - 1);
    b->length--;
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

bool fence_open_at(const char* t, uint32_t length, uint32_t n) {
    bool open = false;
    uint32_t pos = 0;
    // A marker must lie wholly before n.
    while (pos + 2 < n) {
        const void* hit = memchr(t + pos, '`', n - 2 - pos);
        if (!hit) break;
        uint32_t p = uint32_t(static_cast<const char*>(hit) - t);
        if (t[p + 1] != '`' || t[p + 2] != '`') {
            pos = p + 1;
            continue;
        }
        if (!is_escaped(t, p)) open = !open;
        // The rest of the marker's line is passed over.
        const void* lf = memchr(t + p + 3, '\n', length - (p + 3));
        if (!lf) break;
        pos = uint32_t(static_cast<const char*>(lf) - t);
    }
    return open;
}
