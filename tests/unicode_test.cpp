// Unicode services: UTF-8 decoding, the whitespace and punctuation tables
// and full case folding, including range-boundary cases of each table.
#include "parser/unicode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the parser's Unicode functions against tables of expected results, one row per code point
// or byte string. Decoding, classification and folding are tested separately, but they share one
// convention: a byte that cannot be decoded comes back as 0xFFFFFF00 plus the byte. The later
// tables feed such a value on, expecting it to belong to neither class and to fold to itself.
struct DecodeCase {
    const char* name;
    std::string bytes;
    uint32_t cp;
    uint32_t used;
};

TEST(DecodeUtf8, Table) {
    // A failed sequence consumes just its lead byte, so the A after C3 is left for the next call.
    // The literals are split before A because the hex escape would otherwise take it in as a
    // digit.
    const DecodeCase cases[] = {
        {"ascii", "A", 0x41, 1},
        {"two bytes", "\xC3\xA9", 0xE9, 2},
        {"bad follower",
         "\xC3"
         "A",
         0xFFFFFFC3, 1},
        {"surrogate kept", "\xED\xA0\x80", 0xD800, 3},
        {"three bytes", "\xE2\x82\xAC", 0x20AC, 3},
        {"four bytes", "\xF0\x9F\x98\x80", 0x1F600, 4},
        {"overlong kept", "\xC0\x80", 0, 2},
        {"stray continuation", "\x80", 0xFFFFFF80, 1},
        {"lead F8", "\xF8\x88\x80\x80\x80", 0xFFFFFFF8, 1},
        {"lead FF", "\xFF", 0xFFFFFFFF, 1},
        {"third byte not continuation",
         "\xE2\x82"
         "A",
         0xFFFFFFE2, 1},
    };
    for (const DecodeCase& c : cases) {
        // No row expects 99, so a decoder that leaves the count unwritten fails.
        uint32_t used = 99;
        EXPECT_EQ(decode_utf8(c.bytes.data(), uint32_t(c.bytes.size()), &used), c.cp) << c.name;
        EXPECT_EQ(used, c.used) << c.name;
    }
}

TEST(DecodeUtf8, TruncatedSequenceDecodesOneByte) {
    // The bytes exist in memory but lie beyond `avail`.
    const char euro[] = "\xE2\x82\xAC";
    // E2 needs three bytes. With 1 or 2 available it must be reported alone as 0xFFFFFFE2, even
    // though the continuation bytes follow in memory.
    for (uint32_t avail = 1; avail < 3; avail++) {
        uint32_t used = 0;
        EXPECT_EQ(decode_utf8(euro, avail, &used), 0xFFFFFFE2u) << avail;
        EXPECT_EQ(used, 1u);
    }
}

// Both answers are stated for each code point, so a row also catches a character that lands in the
// wrong class.
struct ClassCase {
    uint32_t cp;
    bool whitespace;
    bool punctuation;
};

TEST(CharacterClasses, Table) {
    // Neighbours pin the range ends: 0x200A is whitespace and 0x200B is not, 0x1FBCA is
    // punctuation and 0x1FBCB is not. Tab is expected to be no whitespace here, and symbols such
    // as 0x20AC count as punctuation.
    const ClassCase cases[] = {
        {0x20, true, false},        {0xA0, true, false},      {0x3000, true, false},
        {0x200B, false, false},     {0x1680, true, false},    {0x2000, true, false},
        {0x200A, true, false},      {0x2005, true, false},    {0x200C, false, false},
        {0x202F, true, false},      {0x205F, true, false},    {0x09, false, false},
        {0x21, false, true},        {0x2F, false, true},      {0x30, false, false},
        {0x7E, false, true},        {0x7F, false, false},     {0xA7, false, true},
        {0x20AC, false, true},      {0xAA, false, false},     {0xA9, false, true},
        {0xB4, false, true},        {0xD7, false, true},      {0x1FB94, false, true},
        {0x1FBCA, false, true},     {0x1FBCB, false, false},  {0x41, false, false},
        {0xFFFFFFC3, false, false}, {0x10FFFF, false, false}, {0, false, false},
    };
    for (const ClassCase& c : cases) {
        EXPECT_EQ(is_unicode_whitespace(c.cp), c.whitespace) << std::hex << c.cp;
        EXPECT_EQ(is_unicode_punctuation(c.cp), c.punctuation) << std::hex << c.cp;
    }
}

// The fold is the full sequence in order, one to three code points long.
struct FoldCase {
    uint32_t cp;
    std::vector<uint32_t> fold;
};

TEST(CaseFold, Table) {
    const FoldCase cases[] = {
        {0x41, {0x61}},  // ASCII
        {0x5A, {0x7A}},
        {0x61, {0x61}},
        {0x5B, {0x5B}},
        {0x100, {0x101}},  // alternating range, upper
        {0x101, {0x101}},  // alternating range, lower
        {0x12E, {0x12F}},
        {0x130, {0x69, 0x307}},  // fold to two, single
        {0x1E9E, {0x73, 0x73}},
        {0xDF, {0x73, 0x73}},
        {0x410, {0x430}},  // shifted block
        {0x42F, {0x44F}},
        {0x430, {0x430}},
        {0xB5, {0x3BC}},
        {0x390, {0x3B9, 0x308, 0x301}},  // fold to three
        {0xFB04, {0x66, 0x66, 0x6C}},
        {0x1F88, {0x1F00, 0x3B9}},  // fold-to-two range: first code point shifts
        {0x1F8F, {0x1F07, 0x3B9}},
        {0x1F80, {0x1F00, 0x3B9}},
        {0x13F8, {0x13F0}},
        {0xAB70, {0x13A0}},
        {0x10400, {0x10428}},  // beyond the BMP
        {0x1E921, {0x1E943}},
        {0x1E922, {0x1E922}},
        {0x212A, {0x6B}},  // Kelvin sign
        {0x3000, {0x3000}},
        {0xFFFFFFC3, {0xFFFFFFC3}},  // undecodable byte folds to itself
    };
    for (const FoldCase& c : cases) {
        // Three slots fit the longest fold, such as that of 0x390. Only the first n are compared,
        // so a wrong count fails as well as a wrong value.
        uint32_t out[3] = {0, 0, 0};
        uint32_t n = case_fold(c.cp, out);
        EXPECT_EQ(std::vector<uint32_t>(out, out + n), c.fold) << std::hex << c.cp;
    }
}

}  // namespace
