// UTF-8 validation, repair and transcoding: each maximal invalid subpart
// becomes one U+FFFD, valid text passes unchanged, and the vector paths
// agree with byte-at-a-time forms.
#include "render/common/utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "render/common/escape.h"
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

// The byte-at-a-time rules the references below are written with: the
// length of a sequence led by b (0: b leads none), and whether c may be its
// byte k (the second byte's range shuts out overlongs, surrogates and code
// points past U+10FFFF).
uint32_t sequence_length(unsigned char b) {
    return b < 0x80                 ? 1
           : b >= 0xC2 && b <= 0xDF ? 2
           : b >= 0xE0 && b <= 0xEF ? 3
           : b >= 0xF0 && b <= 0xF4 ? 4
                                    : 0;
}

bool continues(unsigned char b, uint32_t k, unsigned char c) {
    unsigned char lo = 0x80, hi = 0xBF;
    if (k == 1 && b == 0xE0) lo = 0xA0;
    if (k == 1 && b == 0xED) hi = 0x9F;
    if (k == 1 && b == 0xF0) lo = 0x90;
    if (k == 1 && b == 0xF4) hi = 0x8F;
    return c >= lo && c <= hi;
}

// The prefix byte by byte: what the block scans must agree with.
uint32_t valid_prefix_bytewise(const std::string& s) {
    uint32_t i = 0;
    while (i < s.size()) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        uint32_t need = sequence_length(b);
        if (need == 0 || i + need > s.size()) return i;
        for (uint32_t k = 1; k < need; k++)
            if (!continues(b, k, static_cast<unsigned char>(s[i + k]))) return i;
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

// Reference transcoders, one code point at a time: each maximal invalid
// subpart decodes to one U+FFFD.
std::vector<char16_t> utf16_bytewise(const std::string& s) {
    std::vector<char16_t> out;
    uint32_t i = 0;
    while (i < s.size()) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        uint32_t need = sequence_length(b);
        uint32_t cp = need == 1 ? b : need == 2 ? b & 0x1F : need == 3 ? b & 0x0F : b & 0x07;
        uint32_t k = 1;
        for (; k < need && i + k < s.size(); k++) {
            unsigned char c = static_cast<unsigned char>(s[i + k]);
            if (!continues(b, k, c)) break;
            cp = cp << 6 | (c & 0x3F);
        }
        if (need == 0 || k < need) {
            out.push_back(0xFFFD);
            i += need == 0 ? 1 : k;
            continue;
        }
        if (cp >= 0x10000) {
            out.push_back(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
        i += need;
    }
    return out;
}

std::string utf8_bytewise(const std::vector<char16_t>& units) {
    std::string out;
    for (size_t i = 0; i < units.size(); i++) {
        uint32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        char buf[4];
        out.append(buf, encode_utf8(c, buf));
    }
    return out;
}

// UTF-8 of units encoded over their own block, finished by the copying
// encoder where the in-place one stops.
std::string encode_in_place(const std::vector<char16_t>& units) {
    std::vector<char16_t> block = units;
    block.push_back(0);
    uint32_t done = 0;
    uint32_t n = utf16_to_utf8_in_place(block.data(), uint32_t(units.size()), &done);
    std::string out(reinterpret_cast<const char*>(block.data()), n);
    std::string rest((units.size() - done) * 3, '\0');
    rest.resize(utf16_to_utf8(block.data() + done, uint32_t(units.size() - done), rest.data()));
    return out + rest;
}

// Decoded, compacted and re-encoded through the vector forms, from every
// alignment of the input and of the output.
void check_transcoders(const std::string& s, uint32_t align, const std::string& what) {
    const std::vector<char16_t> want = utf16_bytewise(s);
    std::string in(align, '\xFF');
    in += s;
    const char* text = in.data() + align;
    uint32_t size = uint32_t(s.size());
    ASSERT_EQ(utf8_utf16_length(text, size), want.size()) << what;
    std::vector<char16_t> out(want.size() + 1, 0x5A5A);
    ASSERT_EQ(utf8_to_utf16(text, size, out.data() + (align & 1)), want.size()) << what;
    ASSERT_TRUE(std::equal(want.begin(), want.end(), out.begin() + (align & 1))) << what;
    for (int form = UTF8_SIMD_BASE; form <= utf8_simd_widest(); form++) {
        std::vector<char16_t> exact(want.size());
        ASSERT_EQ(utf8_to_utf16_in_form(text, size, exact.data(), Utf8Simd(form)), want.size())
            << what << " form " << form;
        ASSERT_EQ(exact, want) << what << " form " << form;
    }
    char16_t widest = 0;
    for (char16_t u : want) widest = std::max(widest, u);
    Utf8Width width = widest < 0x80 ? UTF8_ASCII : widest < 0x100 ? UTF8_LATIN1 : UTF8_WIDE;
    ASSERT_EQ(utf8_width(text, size), width) << what;
    if (width != UTF8_WIDE) {
        std::string block = s;
        uint32_t n = utf8_to_latin1_in_place(block.data(), size);
        ASSERT_EQ(n, want.size()) << what;
        for (uint32_t k = 0; k < n; k++) ASSERT_EQ(uint8_t(block[k]), want[k]) << what << " " << k;
    }
    std::vector<char16_t> wide(align & 7, 0x41);
    wide.insert(wide.end(), want.begin(), want.end());
    std::string back(want.size() * 3 + 1, '\0');
    uint32_t n = utf16_to_utf8(wide.data() + (align & 7), uint32_t(want.size()), back.data());
    back.resize(n);
    ASSERT_EQ(back, utf8_bytewise(want)) << what;
    ASSERT_EQ(encode_in_place(want), back) << what;
}

TEST(Utf8, TranscodersAgreeWithBytewiseAtEveryLengthAndAlignment) {
    // ASCII, Latin-1, BMP, astral, the largest code point, and damage.
    const char* inserts[] = {"",
                             "\x7F",
                             "\xC2\x80",
                             "\xC3\xBF",
                             "\xC4\x80",
                             "\xE2\x82\xAC",
                             "\xEF\xBF\xBF",
                             "\xF0\x9F\x8E\x89",
                             "\xF4\x8F\xBF\xBF",
                             "\xFF",
                             "\x80",
                             "\xC3",
                             "\xE2\x82",
                             "\xED\xA0\x80"};
    for (uint32_t n = 0; n <= 70; n++)
        for (uint32_t at = 0; at <= n; at++)
            for (const char* ins : inserts)
                for (uint32_t align = 0; align < 16; align += (n < 20 ? 1 : 5)) {
                    std::string s(n, 'a');
                    s.insert(at, ins);
                    check_transcoders(s, align,
                                      std::to_string(n) + "/" + std::to_string(at) + "/" +
                                          std::to_string(align) + " " + ins);
                }
}

TEST(Utf8, TranscodersAgreeWithBytewiseOnDenseText) {
    // Runs of every width back to back, so the vector steps start and stop
    // on every kind of boundary.
    const std::string pieces[] = {"\xC3\xA9",
                                  "\xE2\x82\xAC",
                                  "\xF0\x9F\x8E\x89",
                                  "\xC2\xA0",
                                  "\xFF",
                                  "\xE2\x82",
                                  std::string(17, 'b'),
                                  "a",
                                  std::string(9, 'c')};
    for (int mix = 0; mix < 4; mix++) {
        std::string s;
        uint32_t state = 7 + uint32_t(mix);
        for (int i = 0; i < 3000; i++) {
            state = state * 1103515245u + 12345u;
            uint32_t k = (state >> 16) % 9;
            if (mix == 1 && (k == 1 || k == 2 || k == 4 || k == 5)) k = 0;  // Latin-1 only
            if (mix == 2 && (k == 4 || k == 5)) k = 6;                      // valid only
            s += pieces[k];
        }
        for (uint32_t align = 0; align < 4; align++)
            check_transcoders(s, align, "mix " + std::to_string(mix));
    }
}

TEST(Utf8, TranscodersAgreeWithBytewiseInTextOfShortSequences) {
    // ASCII mixed with two- and three-byte characters, as wrapped terminal
    // output is, long enough for the decoder's block steps; each insert
    // lands at every byte (splitting a character there too), so blocks
    // start, cut a character and meet every sequence length and fault at
    // each of their positions.
    std::string base;
    const char* glyphs[] = {"\xE2\x94\x82", "ab",          "\xC3\xA9", "cde",
                            "\xE2\x96\x8E", "f",           "\xDF\xBF", "\xE0\xA0\x80",
                            "\xED\x9F\xBF", "\xEE\x80\x80"};
    uint32_t state = 3;
    while (base.size() < 160) {
        state = state * 1103515245u + 12345u;
        base += glyphs[(state >> 16) % 10];
    }
    const char* inserts[] = {"",
                             "\xC2\x80",
                             "\xEF\xBF\xBF",
                             "\xF0\x9F\x8E\x89",
                             "\xFF",
                             "\x80",
                             "\xC3",
                             "\xE2\x82",
                             "\xC0\x80",
                             "\xC1\xBF",
                             "\xE0\x9F\xBF",
                             "\xED\xA0\x80",
                             "\xF4\x90\x80\x80",
                             "\xF8"};
    for (uint32_t at = 0; at <= base.size(); at++)
        for (const char* ins : inserts)
            for (uint32_t align = 0; align < 4; align++) {
                std::string s = base;
                s.insert(at, ins);
                check_transcoders(s, align,
                                  std::to_string(at) + "/" + std::to_string(align) + " " + ins);
            }
}

TEST(Utf8, InPlaceEncodingStopsOnlyWhereItWouldOvertakeItsInput) {
    const std::vector<char16_t> ascii(40, u'a');
    uint32_t done = 0;
    std::vector<char16_t> block = ascii;
    EXPECT_EQ(utf16_to_utf8_in_place(block.data(), 40, &done), 40u);
    EXPECT_EQ(done, 40u);
    // Three bytes a unit outrun two bytes a unit after the first unit.
    const std::vector<char16_t> euros(40, u'\u20ac');
    block = euros;
    uint32_t n = utf16_to_utf8_in_place(block.data(), 40, &done);
    EXPECT_LT(done, 40u);
    EXPECT_LE(n, 2 * done);
    EXPECT_EQ(encode_in_place(euros), utf8_bytewise(euros));
    // ASCII ahead leaves room for some of them.
    std::vector<char16_t> mixed(30, u'a');
    mixed.insert(mixed.end(), 40, u'\u20ac');
    EXPECT_EQ(encode_in_place(mixed), utf8_bytewise(mixed));
}

TEST(Utf8, Utf16ToUtf8ReplacesLoneSurrogates) {
    const std::vector<char16_t> in = {'a', 0xD800, 'b', 0xDC00, 0xD83D, 0xDE00, 0xDBFF, 0xD800};
    std::string out(in.size() * 3, '\0');
    out.resize(utf16_to_utf8(in.data(), uint32_t(in.size()), out.data()));
    EXPECT_EQ(out, "a" + R + "b" + R + "\xF0\x9F\x98\x80" + R + R);
}
