// Byte offsets to lines and UTF-16 columns.
#include "render/common/source_pos.h"

#include <cstdlib>
#include <cstring>

namespace {

// Index of the line holding byte `off`: near the last one found, else by
// binary search.
uint32_t line_of(SourceLines* lines, uint32_t off) {
    const uint32_t* st = lines->starts;
    uint32_t h = lines->hint;
    if (st[h] <= off) {
        for (uint32_t step = 0; step < 8; step++, h++)
            if (h + 1 >= lines->count || st[h + 1] > off) return lines->hint = h;
    }
    uint32_t lo = 0, hi = lines->count;
    while (hi - lo > 1) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (lines->starts[mid] <= off)
            lo = mid;
        else
            hi = mid;
    }
    return lines->hint = lo;
}

// UTF-16 units of the UTF-8 bytes [from, to): one per leading byte, two
// for a four-byte sequence (a surrogate pair).
uint32_t utf16_units(const char* t, uint32_t from, uint32_t to) {
    uint32_t n = 0;
    uint32_t p = from;
    // ASCII runs a word at a time: one unit a byte.
    for (uint64_t w; p + 8 <= to; p += 8) {
        memcpy(&w, t + p, 8);
        if (w & 0x8080808080808080ull) break;
        n += 8;
    }
    for (; p < to; p++) {
        unsigned char c = static_cast<unsigned char>(t[p]);
        n += (c & 0xC0) != 0x80;
        n += c >= 0xF0;
    }
    return n;
}

}  // namespace

namespace {

// Calls found(offset after the line ending) for every line ending.
template <typename F>
void each_line_end(const char* text, uint32_t size, F found) {
    if (!memchr(text, '\r', size)) {
        // Only "\n" endings: memchr finds them fast.
        for (const char* p = text;
             (p = static_cast<const char*>(memchr(p, '\n', size - uint32_t(p - text)))) != nullptr;)
            found(uint32_t(++p - text));
        return;
    }
    for (uint32_t p = 0; p < size; p++)
        if (text[p] == '\n' || (text[p] == '\r' && (p + 1 >= size || text[p + 1] != '\n')))
            found(p + 1);
}

}  // namespace

int source_lines_build(SourceLines* lines, const char* text, uint32_t size) {
    *lines = SourceLines{text, size, nullptr, 0, 0};
    uint32_t n = 1;
    if (size > 0) each_line_end(text, size, [&](uint32_t) { n++; });
    lines->starts = static_cast<uint32_t*>(malloc(size_t(n) * sizeof(uint32_t)));
    if (!lines->starts) return -1;
    lines->starts[0] = 0;
    lines->count = 1;
    if (size > 0)
        each_line_end(text, size, [&](uint32_t at) { lines->starts[lines->count++] = at; });
    return 0;
}

void source_lines_free(SourceLines* lines) {
    free(lines->starts);
    *lines = SourceLines{};
}

void source_span(SourceLines* lines, uint32_t beg, uint32_t end, uint32_t out[4]) {
    if (end > lines->size) end = lines->size;
    if (beg > end) beg = end;
    uint32_t bl = line_of(lines, beg);
    out[0] = bl + 1;
    out[1] = utf16_units(lines->text, lines->starts[bl], beg) + 1;
    if (end == beg) {
        out[2] = out[0];
        out[3] = out[1];
        return;
    }
    uint32_t el = line_of(lines, end - 1);
    out[2] = el + 1;
    out[3] = utf16_units(lines->text, lines->starts[el], end);
}
