// The sixteen-byte line scans of parser/chars.h against their byte-at-a-time
// forms, at every start, end and document size of a buffer, with the byte
// sought at every position (and absent).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "parser/chars.h"

namespace {

constexpr uint32_t kBuffer = 72;  // past four sixteen-byte steps from any start

uint32_t find_byte_slow(const char* t, uint32_t off, uint32_t end, char c) {
    while (off < end && t[off] != c) off++;
    return off;
}

uint32_t skip_spaces_slow(const char* t, uint32_t off, uint32_t end) {
    while (off < end && t[off] == ' ') off++;
    return off;
}

uint32_t find_line_end_slow(const char* t, uint32_t off, uint32_t size) {
    while (off < size && t[off] != '\n' && t[off] != '\r') off++;
    return off;
}

// A buffer of `size` bytes on the heap, so that reading past it is caught
// by the sanitizers; `fill` everywhere, `c` at `at` (none when at >= size).
std::vector<char> buffer(uint32_t size, char fill, char c, uint32_t at) {
    std::vector<char> b(size, fill);
    if (at < size) b[at] = c;
    return b;
}

TEST(CharsScan, FindByteMatchesTheByteLoop) {
    for (uint32_t size = 0; size <= kBuffer; size++)
        for (uint32_t at = 0; at <= size; at++) {
            std::vector<char> b = buffer(size, 'a', '>', at);
            for (uint32_t off = 0; off <= size; off++)
                for (uint32_t end = off; end <= size; end++)
                    ASSERT_EQ(find_byte(b.data(), off, end, size, '>'),
                              find_byte_slow(b.data(), off, end, '>'))
                        << "size " << size << " at " << at << " off " << off << " end " << end;
        }
}

TEST(CharsScan, FindByteComparesWholeBytes) {
    // High bytes and NUL are sought like any other, and a byte differing
    // only in its top bit is no match.
    for (int v = 0; v < 256; v++) {
        std::vector<char> b = buffer(40, char(v ^ 0x80), char(v), 33);
        ASSERT_EQ(find_byte(b.data(), 0, 40, 40, char(v)), 33u) << "byte " << v;
        ASSERT_EQ(find_byte(b.data(), 0, 33, 40, char(v)), 33u) << "byte " << v;
    }
}

TEST(CharsScan, SkipSpacesMatchesTheByteLoop) {
    // Spaces everywhere but one byte: a tab, a byte one bit off a space,
    // or a byte with the top bit set.
    for (char c : {'\t', '\0', char(' ' ^ 0x80), 'x'})
        for (uint32_t size = 0; size <= kBuffer; size++)
            for (uint32_t at = 0; at <= size; at++) {
                std::vector<char> b = buffer(size, ' ', c, at);
                for (uint32_t off = 0; off <= size; off++)
                    for (uint32_t end = off; end <= size; end++)
                        ASSERT_EQ(skip_spaces(b.data(), off, end),
                                  skip_spaces_slow(b.data(), off, end))
                            << "size " << size << " at " << at << " off " << off << " end " << end;
            }
}

TEST(CharsScan, FindLineEndMatchesTheByteLoop) {
    for (char eol : {'\n', '\r'})
        for (uint32_t size = 0; size <= kBuffer; size++)
            for (uint32_t at = 0; at <= size; at++) {
                std::vector<char> b = buffer(size, 'x', eol, at);
                for (uint32_t off = 0; off <= size; off++)
                    ASSERT_EQ(find_line_end(b.data(), off, size),
                              find_line_end_slow(b.data(), off, size))
                        << "size " << size << " at " << at << " off " << off;
            }
}

}  // namespace
