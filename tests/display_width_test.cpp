// Display width: columns of code points and of UTF-8 text with escape
// sequences, and the longest prefix that fits a number of columns.
#include "render/common/display_width.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks column counts at three levels: single code points, text with escape sequences, and the
// longest prefix that fits a given number of columns. Terminal text and document text are measured
// by separate functions, because an escape sequence takes no columns in the first but shows as
// characters in the second.
struct WidthRow {
    const char* name;
    std::string text;
    uint32_t columns;
};

TEST(DisplayWidth, Text) {
    // Widths add up per code point, so a variation selector adds 0 and leaves the heart at 1, and
    // a jamo pair is 2 + 0. Malformed bytes count one each: "a" and a sequence cut after two bytes
    // make 3. Some literals are split because a hex escape takes in every hex digit that follows,
    // and "\xADb" would be read as one escape.
    const WidthRow rows[] = {
        {"empty", "", 0},
        {"ascii", "hello world", 11},
        {"latin accented, precomposed", "caf\xC3\xA9", 4},
        {"combining acute", "cafe\xCC\x81", 4},
        {"combining marks stacked", "a\xCC\x81\xCC\xA3", 1},
        {"CJK ideographs", "\xE4\xB8\xAD\xE6\x96\x87", 4},
        {"hiragana", "\xE3\x81\x82", 2},
        {"hangul syllable", "\xEA\xB0\x80", 2},
        {"hangul jamo cluster", "\xE1\x84\x80\xE1\x85\xA1", 2},
        {"fullwidth A", "\xEF\xBC\xA1", 2},
        {"halfwidth katakana", "\xEF\xBD\xB1", 1},
        {"ideographic space", "\xE3\x80\x80", 2},
        {"emoji presentation", "\xF0\x9F\x98\x80", 2},
        {"emoji with variation selector", "\xE2\x9D\xA4\xEF\xB8\x8F", 1},
        {"zero-width space and joiner",
         "a\xE2\x80\x8B\xE2\x80\x8D"
         "b",
         2},
        {"soft hyphen shows",
         "a\xC2\xAD"
         "b",
         3},
        {"plane 2 ideograph", "\xF0\xA0\x80\x80", 2},
        {"SGR sequences", "\x1b[1;35mTitle\x1b[0m", 5},
        {"OSC 8 link ended by ST", "\x1b]8;;http://x/\x1b\\link\x1b]8;;\x1b\\", 4},
        {"OSC ended by BEL",
         "\x1b]0;title\a"
         "ab",
         2},
        {"two-byte escape",
         "\x1b"
         "7ab",
         2},
        {"C0 and DEL",
         "a\x01\x7f"
         "b",
         2},
        {"C1 control as UTF-8",
         "a\xC2\x85"
         "b",
         2},
        {"tab counts zero", "a\tb", 2},
        {"malformed bytes one each",
         "a\xFF\xC3"
         "b",
         4},
        {"truncated sequence at end", "a\xE4\xB8", 3},
        {"escape cut at the end", "ab\x1b[1", 2},
        {"box drawing", "\xE2\x94\x82 \xE2\x94\x80", 3},
    };
    for (const WidthRow& r : rows)
        EXPECT_EQ(display_width(r.text.data(), uint32_t(r.text.size())), r.columns) << r.name;
}

TEST(DisplayWidth, CodePoints) {
    // Many values sit on either side of a range's edge, such as 0x115F (2) and 0x1160 (0), or
    // 0xFF60 (2) and 0xFF61 (1), so a bound off by one fails.
    const struct {
        uint32_t cp;
        uint32_t columns;
    } rows[] = {
        {0x00, 0},     {0x1F, 0},    {0x20, 1},    {0x7E, 1},    {0x7F, 0},    {0x9F, 0},
        {0xA0, 1},     {0x300, 0},   {0x36F, 0},   {0x370, 1},   {0x1100, 2},  {0x115F, 2},
        {0x1160, 0},   {0x2329, 2},  {0x232A, 2},  {0x232B, 1},  {0x302A, 0},  {0x3041, 2},
        {0x3099, 0},   {0x4E00, 2},  {0x9FFF, 2},  {0xA4C6, 2},  {0xD7A3, 2},  {0xD7B0, 0},
        {0xFE0F, 0},   {0xFF60, 2},  {0xFF61, 1},  {0xFFE6, 2},  {0xFFE8, 1},  {0x1F300, 2},
        {0x1F64F, 2},  {0x2FFFD, 2}, {0x2FFFE, 1}, {0x3FFFD, 2}, {0xE0001, 0}, {0xE0100, 0},
        {0x10FFFF, 1},
    };
    for (const auto& r : rows) EXPECT_EQ(codepoint_width(r.cp), r.columns) << std::hex << r.cp;
}

struct PrefixRow {
    const char* name;
    std::string text;
    uint32_t columns;
    uint32_t bytes;  // of the prefix
    // May be less than columns when the next character is too wide for what remains.
    uint32_t used;   // its width
};

TEST(DisplayWidth, PrefixThatFits) {
    // With 2 columns for "a", a wide character and "b", the wide one would reach 3, so the prefix
    // stops at 1 byte and 1 column. Anything of zero width after the last fitting character is
    // still taken: "ab" plus a four-byte escape gives 6 bytes for 2 columns.
    const PrefixRow rows[] = {
        {"ascii cut", "abcdef", 4, 4, 4},
        {"fits whole", "abc", 10, 3, 3},
        {"zero columns", "abc", 0, 0, 0},
        {"wide character not split",
         "a\xE4\xB8\xAD"
         "b",
         2, 1, 1},
        {"wide character fits",
         "a\xE4\xB8\xAD"
         "b",
         3, 4, 3},
        {"combining mark stays with its base",
         "e\xCC\x81"
         "x",
         1, 3, 1},
        {"escape kept whole before the cut", "a\x1b[1mbc", 2, 6, 2},
        {"escape after the last fitting character stays", "ab\x1b[0mc", 2, 6, 2},
    };
    for (const PrefixRow& r : rows) {
        // No row expects 99, so a call that leaves used unwritten fails, even in the row where 0
        // is expected.
        uint32_t used = 99;
        EXPECT_EQ(display_prefix(r.text.data(), uint32_t(r.text.size()), r.columns, &used), r.bytes)
            << r.name;
        EXPECT_EQ(used, r.used) << r.name;
    }
}

// Document text counts what the terminal renderer shows: each control and
// malformed byte is one U+FFFD, and ESC starts no sequence.
TEST(DisplayWidth, DocumentText) {
    // In the ESC row the count is 1 for ESC, 4 for "[31m" and 1 for "x".
    const WidthRow rows[] = {
        {"ascii", "abc", 3},
        {"controls one each",
         "a\x01\x7f"
         "b",
         4},
        {"ESC is one column, its sequence text shows", "\x1b[31mx", 6},
        {"C1 control", "a\xC2\x85", 2},
        {"wide and combining as on screen",
         "\xE4\xB8\xAD"
         "e\xCC\x81",
         3},
        {"malformed", "\xFF", 1},
    };
    for (const WidthRow& r : rows)
        EXPECT_EQ(text_width(r.text.data(), uint32_t(r.text.size())), r.columns) << r.name;
    uint32_t used = 0;
    // ESC, "[" and "1" take a column and a byte each, so the cut falls inside what display_prefix
    // would keep whole as a sequence.
    EXPECT_EQ(text_prefix("\x1b[1mab", 7, 3, &used), 3u);
    EXPECT_EQ(used, 3u);
}

}  // namespace
