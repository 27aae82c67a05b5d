// Skipping a line's indentation: the word-at-a-time start agrees with the
// plain byte walk for every length and mix of spaces, tabs and content.
#include <gtest/gtest.h>

#include <string>

#include "parser/block/lines.h"

namespace {

// The byte-at-a-time form the fast start must match.
void skip_ws_bytes(const char* t, uint32_t end, uint32_t* off, uint32_t* col) {
    for (; *off < end && (t[*off] == ' ' || t[*off] == '\t'); (*off)++) {
        *col = t[*off] == ' ' ? *col + 1 : (*col / 4 + 1) * 4;
        if (*col > (1u << 30)) *col = 1u << 30;
    }
}

void expect_same(const std::string& text, uint32_t off, uint32_t end, uint32_t col) {
    uint32_t o1 = off, c1 = col, o2 = off, c2 = col;
    skip_ws(text.data(), end, &o1, &c1);
    skip_ws_bytes(text.data(), end, &o2, &c2);
    EXPECT_EQ(o1, o2) << "text \"" << text << "\" off " << off << " end " << end;
    EXPECT_EQ(c1, c2) << "text \"" << text << "\" off " << off << " end " << end;
}

TEST(LineWs, MatchesByteWalkAtEveryLength) {
    const char* tails[] = {"", "x", "\t", "\tx", " \t", "\n", "\r\n", "-"};
    for (uint32_t spaces = 0; spaces <= 20; spaces++)
        for (const char* tail : tails) {
            std::string text = std::string(spaces, ' ') + tail + "  more text after";
            // Every start, every end at or after it, and columns near the limit.
            for (uint32_t off = 0; off <= spaces + 1 && off <= text.size(); off++)
                for (uint32_t end = off; end <= text.size(); end++)
                    for (uint32_t col : {0u, 3u, (1u << 30) - 5, 1u << 30})
                        expect_same(text, off, end, col);
        }
}

TEST(LineWs, StopsAtContentAndEnd) {
    std::string text = "    \t  x";
    uint32_t off = 0, col = 0;
    skip_ws(text.data(), uint32_t(text.size()), &off, &col);
    EXPECT_EQ(off, 7u);
    EXPECT_EQ(col, 10u);
    off = 0;
    col = 0;
    skip_ws(text.data(), 3, &off, &col);  // the end cuts the run
    EXPECT_EQ(off, 3u);
    EXPECT_EQ(col, 3u);
}

}  // namespace
