// Wide scanners of the inline phase against their byte loops at every
// length and alignment, up to the very end of the text: the stop bits (for
// the mark maps of several flag sets) and the backtick search.
#include "parser/inline/inline_stops.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "parser/context.h"
#include "parser/inline/inline_internal.h"
#include "parser/parser.h"
#include "support/callbacks.h"

namespace {

// The stop table a parse with `flags` uses.
StopTable table_for(uint32_t flags) {
    ParseCallbacks cb = {0,           flags,       ignore_block, ignore_block, ignore_span,
                         ignore_span, ignore_text, nullptr,      nullptr,      nullptr};
    ParserContext ctx;
    context_setup(&ctx, "", 0, &cb, nullptr);
    StopTable t;
    stop_table_init(&t, ctx.mark_char_map);
    for (uint32_t b = 0; b < 256; b++) {
        bool stop = (t.lo[b & 15] >> (b >> 4)) & 1;
        EXPECT_EQ(stop, ctx.mark_char_map[b] != 0) << "byte " << b;
    }
    EXPECT_FALSE(t.every_byte);
    context_cleanup(&ctx);
    return t;
}

// Bytes biased towards stops and their nibble neighbours, with some of every value.
std::vector<char> sample_text(uint32_t size, uint32_t seed) {
    static const char common[] = "a Z0*_`[]!&;<>\\~$@:.|\t\v\f\x80\xFF\x2A\x3B\x5B\x6B\x7B";
    std::vector<char> text(size);
    uint32_t x = seed * 2654435761u + 1;
    for (uint32_t i = 0; i < size; i++) {
        x = x * 1103515245u + 12345u;
        uint32_t r = x >> 16;
        text[i] = r % 3 ? common[r % (sizeof common - 1)] : char(r >> 3);
    }
    return text;
}

TEST(InlineStops, WideFormsMatchTheByteLoop) {
    const uint32_t flag_sets[] = {0, MODULE_PARSE_FLAGS, PARSE_COLLAPSE_WHITESPACE | PARSE_TABLES};
    for (uint32_t flags : flag_sets) {
        StopTable table = table_for(flags);
        std::vector<uint8_t> forms = {STOP_SIMD_NONE};
        if (table.simd >= STOP_SIMD_SSSE3) forms.push_back(STOP_SIMD_SSSE3);
        if (table.simd >= STOP_SIMD_AVX2) forms.push_back(STOP_SIMD_AVX2);
        for (uint32_t n = 0; n <= 200; n++) {
            for (uint32_t off = 0; off < 40; off++) {
                for (uint32_t after : {0u, 1u, 70u}) {
                    // With nothing after the stretch, a load past it would leave
                    // the allocation (and trip the address sanitizer); with bytes
                    // after it, their bits must not show.
                    uint32_t size = off + n + after;
                    std::vector<char> sample = sample_text(size, n * 64 + off + after);
                    char* text = static_cast<char*>(malloc(size ? size : 1));
                    if (size) memcpy(text, sample.data(), size);
                    std::vector<uint64_t> want((n + 63) / 64 + 1, 0xAAAAAAAAAAAAAAAAull);
                    find_stop_bits_bytes(&table, text, off, n, want.data());
                    for (uint32_t k = 0; k < n; k++) {
                        bool bit = (want[k / 64] >> (k % 64)) & 1;
                        unsigned char b = static_cast<unsigned char>(text[off + k]);
                        ASSERT_EQ(bit, bool((table.lo[b & 15] >> (b >> 4)) & 1));
                    }
                    for (uint8_t form : forms) {
                        StopTable forced = table;
                        forced.simd = form;
                        std::vector<uint64_t> got(want.size(), 0x5555555555555555ull);
                        find_stop_bits_wide(&forced, text, size, off, n, got.data());
                        for (size_t w = 0; w < (n + 63) / 64; w++)
                            ASSERT_EQ(got[w], want[w])
                                << "flags " << flags << " form " << int(form) << " n " << n
                                << " off " << off << " after " << after << " word " << w;
                        // Exactly the words of the stretch are written.
                        ASSERT_EQ(got[(n + 63) / 64], 0x5555555555555555ull);
                    }
                    free(text);
                }
            }
        }
    }
}

// Past the mark bytes' own range nothing is a stop; a map that marks such a
// byte makes every byte a stop, leaving the decision to the map.
TEST(InlineStops, HighMapBytesMakeEveryByteAStop) {
    unsigned char map[256] = {};
    map[uint8_t('*')] = 1;
    map[0xC3] = 1;
    StopTable table;
    stop_table_init(&table, map);
    EXPECT_TRUE(table.every_byte);
    const char text[] = "abc\xC3\xA9*xyz";
    uint64_t bits[2] = {0, 0};
    find_stop_bits(&table, text, 9, 0, 9, bits);
    EXPECT_EQ(bits[0], 0x1FFull);
}

TEST(InlineStops, BacktickSearchMatchesTheByteLoop) {
    for (uint32_t size = 0; size <= 80; size++) {
        for (uint32_t tick = 0; tick <= size; tick++) {  // tick == size: none
            // The text ends at `size`, so a load past it would trip the
            // address sanitizer; a second backtick after the first must not
            // be found instead.
            char* text = static_cast<char*>(malloc(size ? size : 1));
            memset(text, 'x', size);
            if (tick < size) text[tick] = '`';
            if (tick + 3 < size) text[tick + 3] = '`';
            for (uint32_t pos = 0; pos <= size; pos++) {
                for (uint32_t end = pos; end <= size; end++) {
                    uint32_t want = pos;
                    while (want < end && text[want] != '`') want++;
                    ASSERT_EQ(find_byte(text, pos, end, size, '`'), want)
                        << "size " << size << " tick " << tick << " pos " << pos << " end " << end;
                }
            }
            free(text);
        }
    }
}

}  // namespace
