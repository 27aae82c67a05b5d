// UTF-8 validation and repair: each maximal invalid subpart becomes one
// U+FFFD, valid text passes unchanged, and the prefix length agrees.
#include "render/common/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/capture.h"

namespace {

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

std::string repair(const std::string& in) {
    Capture out;
    utf8_repair(in.data(), uint32_t(in.size()), capture_output, &out);
    return out.bytes;
}

// The same repair in the text's own block, grown to the repaired size.
std::string repair_in_place(const std::string& in) {
    std::string block = in;
    block.resize(utf8_repaired_size(in.data(), uint32_t(in.size())));
    utf8_repair_in_place(block.data(), uint32_t(in.size()), uint32_t(block.size()));
    return block;
}

struct Row {
    const char* name;
    std::string in;
    std::string out;
    uint32_t valid_prefix;
};

TEST(Utf8, RepairsMaximalSubparts) {
    const std::vector<Row> rows = {
        {"empty", "", "", 0},
        {"ascii longer than a word", "hello, plain world", "hello, plain world", 18},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\x89",
         "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\x89", 9},
        {"stray continuation",
         "a\x80"
         "b",
         "a" + R + "b", 1},
        {"two stray continuations", "\x80\xBF", R + R, 0},
        {"C0 and C1 leads are overlong", "\xC0\xAF\xC1\xBF", R + R + R + R, 0},
        {"truncated at the end", "abc\xE2\x82", "abc" + R, 3},
        {"truncated before ascii",
         "\xF0\x9F\x8E"
         "x",
         R + "x", 0},
        {"three-byte overlong", "\xE0\x80\xAF", R + R + R, 0},
        {"surrogate", "\xED\xA0\x80", R + R + R, 0},
        {"past U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R, 0},
        {"F5 and FF leads", "\xF5\xFF", R + R, 0},
        {"largest code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", 4},
        {"invalid after a long ascii run", "0123456789abcdef\xFF", "0123456789abcdef" + R, 16},
        {"NUL passes", std::string("a\0b", 3), std::string("a\0b", 3), 3},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(repair(r.in), r.out) << r.name;
        EXPECT_EQ(repair_in_place(r.in), r.out) << r.name;
        EXPECT_EQ(utf8_valid_prefix(r.in.data(), uint32_t(r.in.size())), r.valid_prefix) << r.name;
    }
}

// The prefix byte by byte: what the block scans must agree with.
uint32_t valid_prefix_bytewise(const std::string& s) {
    uint32_t i = 0;
    while (i < s.size()) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        uint32_t need = b < 0x80                 ? 1
                        : b >= 0xC2 && b <= 0xDF ? 2
                        : b >= 0xE0 && b <= 0xEF ? 3
                        : b >= 0xF0 && b <= 0xF4 ? 4
                                                 : 0;
        if (need == 0 || i + need > s.size()) return i;
        for (uint32_t k = 1; k < need; k++) {
            unsigned char c = static_cast<unsigned char>(s[i + k]);
            unsigned char lo = 0x80, hi = 0xBF;
            if (k == 1 && b == 0xE0) lo = 0xA0;
            if (k == 1 && b == 0xED) hi = 0x9F;
            if (k == 1 && b == 0xF0) lo = 0x90;
            if (k == 1 && b == 0xF4) hi = 0x8F;
            if (c < lo || c > hi) return i;
        }
        i += need;
    }
    return i;
}

TEST(Utf8, BlockScanAgreesWithBytewiseAtEveryLengthAndPosition) {
    const char* inserts[] = {"\xFF", "\x80", "\xC3\xA9", "\xE2\x82", "\xF0\x9F\x8E\x89", "\x7F"};
    // Past two 128-byte blocks, so every block size and its tails are met.
    for (uint32_t n = 0; n <= 270; n++) {
        for (uint32_t at = 0; at <= n; at++) {
            for (const char* ins : inserts) {
                std::string s(n, 'a');
                s.insert(at, ins);
                EXPECT_EQ(utf8_valid_prefix(s.data(), uint32_t(s.size())), valid_prefix_bytewise(s))
                    << n << " " << at << " " << ins;
            }
        }
    }
}

TEST(Utf8, OutputIsAlwaysValid) {
    // Every two-byte combination, framed by ASCII.
    for (int a = 0; a < 256; a++) {
        for (int b = 0; b < 256; b++) {
            std::string in = "x";
            in += char(a);
            in += char(b);
            in += "\xE2\x82";
            std::string out = repair(in);
            EXPECT_EQ(utf8_valid_prefix(out.data(), uint32_t(out.size())), out.size())
                << a << " " << b;
            EXPECT_EQ(repair_in_place(in), out) << a << " " << b;
        }
    }
}

TEST(Utf8, InPlaceRepairMatchesCopyingRepairOnDenseDamage) {
    // Valid runs, long ASCII and every kind of damage, back to back: the
    // in-place writes run closest to the unread input here.
    const std::string pieces[] = {"\xFF",
                                  "\x80",
                                  "\xC3",
                                  "\xE2\x82",
                                  "\xF0\x9F\x8E",
                                  "\xC3\xA9",
                                  "\xF0\x9F\x8E\x89",
                                  "\xED\xA0\x80",
                                  "a",
                                  std::string(200, 'b')};
    std::string in;
    uint32_t state = 1;
    for (int i = 0; i < 5000; i++) {
        state = state * 1103515245u + 12345u;
        in += pieces[(state >> 16) % 10];
    }
    EXPECT_EQ(repair_in_place(in), repair(in));
    EXPECT_EQ(utf8_repaired_size(in.data(), uint32_t(in.size())), repair(in).size());
}

}  // namespace
