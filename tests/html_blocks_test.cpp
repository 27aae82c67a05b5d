// HTML block start and end conditions and the open/closing tag recogniser,
// with and without a block's lines.
#include "parser/block/html_blocks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/context.h"
#include "support/callbacks.h"

namespace {

struct Doc {
    std::string text;
    ParserContext ctx;
    explicit Doc(std::string t) : text(std::move(t)) {
        ParseCallbacks cb = {0,           0,           ignore_block, ignore_block, ignore_span,
                             ignore_span, ignore_text, nullptr,      nullptr,      nullptr};
        context_setup(&ctx, text.data(), uint32_t(text.size()), &cb, nullptr);
    }
    ~Doc() { context_cleanup(&ctx); }
};

struct StartCase {
    std::string input;
    int type;
};

TEST(HtmlBlockStart, Table) {
    const StartCase cases[] = {
        {"<pre>", 1},
        {"<PRE class=x>", 1},
        {"<prefix", 0},
        {"<pre", 1},
        {"<pre\tx", 1},
        {"<pre/>", 0},
        {"<scripts>", 7},
        {"<script", 1},
        {"<Style>", 1},
        {"<textarea>", 1},
        {"<!-- x", 2},
        {"<!-->", 2},
        {"<?php", 3},
        {"<!DOCTYPE html>", 4},
        {"<!x", 4},
        {"<![CDATA[ a", 5},
        {"<![CDATA", 0},
        {"<!1", 0},
        {"<!", 0},
        {"<DIV class=x>", 6},
        {"<div", 6},
        {"<div>", 6},
        {"<div/>", 6},
        {"<div\tx", 6},
        {"<div\nx", 6},
        {"<div\rx", 6},
        {"</div>", 6},
        {"</ul >", 6},
        {"<header>", 6},
        {"<head>", 6},
        {"<hr/>", 6},
        {"<h1>", 6},
        {"<search>", 6},
        {"<track/>", 6},
        {"<Table foo", 6},
        {"<div/", 0},
        {"<divx>", 7},
        {"<divx> text", 0},
        {"<heade>", 7},
        {"<h7>", 7},
        {"<searchx>", 7},
        {"<a href='x'>", 7},
        {"<a href='x'> \t\v\f", 7},
        {"<a href='x'>\nmore", 7},
        {"<a href='x'> x", 0},
        {"<a href='x'\n title=y>", 0},
        {"<a b=>", 0},
        {"<a b c>", 7},
        {"<a b = 'c'>", 7},
        {"<a b='c'd>", 0},
        {"<a b=c`>", 0},
        {"<a b=\"c\" d=e>", 7},
        {"<a :b _c.d:e-f>", 7},
        {"<a 1b>", 0},
        {"<a/>", 7},
        {"<a / >", 0},
        {"<A1-b>", 7},
        {"< a>", 0},
        {"<a", 0},
        {"<", 0},
        {"</a>", 7},
        {"</a  >", 7},
        {"</a b>", 0},
        {"</pre>", 7},
        {"</SCRIPT>", 7},
        {"</style >", 7},
        {"</textarea>", 7},
        {"</prefix>", 7},
        {"x", 0},
    };
    for (const StartCase& c : cases) {
        Doc d(c.input);
        EXPECT_EQ(html_block_start(&d.ctx, 0), c.type) << c.input;
    }
}

TEST(HtmlBlockStart, StaysWithinTheDocument) {
    // The document is a prefix of a longer buffer: nothing past its size counts.
    const std::string buf = "<div>";
    for (uint32_t n = 1; n < 4; n++) {
        ParserContext ctx;
        ParseCallbacks cb = {0,           0,           ignore_block, ignore_block, ignore_span,
                             ignore_span, ignore_text, nullptr,      nullptr,      nullptr};
        context_setup(&ctx, buf.data(), n, &cb, nullptr);
        EXPECT_EQ(html_block_start(&ctx, 0), 0) << n;
        context_cleanup(&ctx);
    }
    ParserContext ctx;
    ParseCallbacks cb = {0,           0,           ignore_block, ignore_block, ignore_span,
                         ignore_span, ignore_text, nullptr,      nullptr,      nullptr};
    context_setup(&ctx, buf.data(), 4, &cb, nullptr);  // "<div" then the end
    EXPECT_EQ(html_block_start(&ctx, 0), 6);
    context_cleanup(&ctx);
}

struct EndCase {
    int type;
    std::string line;
    int result;
    int stop;  // expected *stop, or -1 for the line's end
};

TEST(HtmlBlockEnd, Table) {
    const EndCase cases[] = {
        {1, "x </SCRIPT> y", 1, 11},
        {1, "</textarea>", 1, 11},
        {1, "</pre", 0, -1},
        {1, "</prefix>", 0, -1},
        {1, "</style >", 0, -1},
        {1, "a</pre>b</pre>", 1, 7},
        {2, "<!-->", 2, 5},
        {2, "<!--->", 2, 6},
        {2, "a -- >", 0, -1},
        {2, "a\n-->", 0, 1},
        {2, "> - ->-->->", 2, 9},  // the first terminator, past ">" and "-" decoys
        {2, "->", 0, -1},
        {3, "?\?>", 3, 3},  // "??>" written so it is not a trigraph
        {5, "]]]>", 5, 4},
        {3, "x ?>", 3, 4},
        {3, "? >", 0, -1},
        {4, "x>", 4, 2},
        {4, "x", 0, -1},
        {5, "a > b ]]>", 5, 9},
        {5, "]]", 0, -1},
        {6, "", 6, 0},
        {6, "\n", 6, 0},
        {7, "\r\n", 7, 0},
        {6, "x", 0, 0},
        {7, " ", 0, 0},
    };
    for (const EndCase& c : cases) {
        Doc d(c.line);
        uint32_t stop = 999;
        uint32_t line_end = uint32_t(c.line.find_first_of("\r\n"));
        if (line_end > c.line.size()) line_end = uint32_t(c.line.size());
        EXPECT_EQ(html_block_end(&d.ctx, c.type, 0, line_end, &stop), c.result)
            << c.type << " " << c.line;
        EXPECT_EQ(stop, c.stop < 0 ? line_end : uint32_t(c.stop)) << c.type << " " << c.line;
    }
}

TEST(HtmlBlock, CdataBlockEndsAtItsTerminatorLine) {
    Doc d("<![CDATA[ a > b\nc\nd ]]> e\nf");
    ASSERT_EQ(html_block_start(&d.ctx, 0), 5);
    uint32_t stop;
    EXPECT_EQ(html_block_end(&d.ctx, 5, 0, 15, &stop), 0);   // "a > b" is not the end
    EXPECT_EQ(html_block_end(&d.ctx, 5, 16, 17, &stop), 0);  // "c"
    EXPECT_EQ(html_block_end(&d.ctx, 5, 18, 25, &stop), 5);  // "d ]]> e"
    EXPECT_EQ(stop, 23u);
}

// Splits a document into block lines at "\n", dropping `prefix` leading
// bytes of every line after the first (a container's prefix).
std::vector<BlockLine> split_lines(const std::string& text, uint32_t prefix = 0) {
    std::vector<BlockLine> lines;
    uint32_t beg = 0;
    for (uint32_t i = 0; i <= text.size(); i++) {
        if (i == text.size() || text[i] == '\n') {
            uint32_t b = lines.empty() ? beg : beg + prefix;
            lines.push_back({b < i ? b : i, i});
            beg = i + 1;
        }
    }
    return lines;
}

struct TagCase {
    std::string input;
    uint32_t prefix;  // container prefix on continuation lines
    bool match;
    uint32_t after;
};

TEST(MatchHtmlTag, OverBlockLines) {
    const TagCase cases[] = {
        {"<a href='x'\n title=y>", 0, true, 21},
        {"<a b='x\ny'>", 0, true, 11},
        {"<a\nb>", 0, true, 5},
        {"</a\n>", 0, true, 5},
        {"<a b=c\nd>", 0, true, 9},
        {"<a b=\nc>", 0, true, 8},
        {"<a b\n=c>", 0, true, 8},
        {"<a\n> b>", 2, true, 7},  // the "> " container prefix is skipped
        {"<a b='x", 0, false, 0},
        {"<a b='x\ny", 0, false, 0},
        {"<a\n", 0, false, 0},
        {"<\na>", 0, false, 0},
        {"</\na>", 0, false, 0},
        {"<a b='c'\nd>", 0, true, 11},  // a line break is whitespace after a value
    };
    for (const TagCase& c : cases) {
        Doc d(c.input);
        std::vector<BlockLine> lines = split_lines(c.input, c.prefix);
        uint32_t after = 0;
        bool got = match_html_tag(&d.ctx, lines.data(), uint32_t(lines.size()), 0, 0,
                                  uint32_t(c.input.size()), &after);
        EXPECT_EQ(got, c.match) << c.input;
        if (c.match) {
            EXPECT_EQ(after, c.after) << c.input;
        }
    }
}

TEST(MatchHtmlTag, WithoutLinesStopsAtTheLineEnd) {
    const TagCase cases[] = {
        {"<a href='x'\n title=y>", 0, false, 0},
        {"<a b='x\ny'>", 0, false, 0},
        {"<a\rb>", 0, false, 0},
        {"<a b='x'>\nrest", 0, true, 9},
        {"x <em>", 0, true, 6},
    };
    for (const TagCase& c : cases) {
        Doc d(c.input);
        uint32_t off = uint32_t(c.input.find('<'));
        uint32_t after = 0;
        bool got = match_html_tag(&d.ctx, nullptr, 0, 0, off, uint32_t(c.input.size()), &after);
        EXPECT_EQ(got, c.match) << c.input;
        if (c.match) {
            EXPECT_EQ(after, c.after) << c.input;
        }
    }
}

TEST(MatchHtmlTag, GreaterThanMustLieBeforeTheLimit) {
    Doc d("<a><b/></c>");
    uint32_t after = 0;
    EXPECT_FALSE(match_html_tag(&d.ctx, nullptr, 0, 0, 0, 2, &after));
    EXPECT_TRUE(match_html_tag(&d.ctx, nullptr, 0, 0, 0, 3, &after));
    EXPECT_EQ(after, 3u);
    EXPECT_FALSE(match_html_tag(&d.ctx, nullptr, 0, 0, 3, 6, &after));  // "/>": ">" at 6
    EXPECT_TRUE(match_html_tag(&d.ctx, nullptr, 0, 0, 3, 7, &after));
    EXPECT_FALSE(match_html_tag(&d.ctx, nullptr, 0, 0, 7, 10, &after));
    EXPECT_TRUE(match_html_tag(&d.ctx, nullptr, 0, 0, 7, 11, &after));
}

TEST(MatchHtmlTag, StartsOnALaterLine) {
    std::string text = "text\nmore <a\nb='1'> end";
    Doc d(text);
    std::vector<BlockLine> lines = split_lines(text);
    uint32_t after = 0;
    EXPECT_TRUE(match_html_tag(&d.ctx, lines.data(), uint32_t(lines.size()), 1, 10,
                               uint32_t(text.size()), &after));
    EXPECT_EQ(after, 19u);
}

// A quoted value that never closes fails its own tag only: later tags with
// the other quote character, and tags of another block, still match.
TEST(MatchHtmlTag, UnclosedQuoteFailsOnlyItsOwnTag) {
    std::string text = "<a b=\"x\n<c d='y'> <e f=\"g\">\n\n<h i=\"j\">";
    Doc d(text);
    std::vector<BlockLine> lines = split_lines(text);
    // Block one: lines 0 and 1 (ending at offset 28); block two: line 3.
    uint32_t end1 = lines[1].end;
    uint32_t after = 0;
    EXPECT_FALSE(match_html_tag(&d.ctx, lines.data(), 2, 0, 0, end1, &after));
    // "<e f=\"g\">" closes its own quote: a quote found before the block end.
    EXPECT_TRUE(match_html_tag(&d.ctx, lines.data(), 2, 1, 8, end1, &after));
    EXPECT_EQ(after, 17u);
    EXPECT_TRUE(match_html_tag(&d.ctx, lines.data(), 2, 1, 18, end1, &after));
    EXPECT_EQ(after, 27u);
    EXPECT_TRUE(match_html_tag(&d.ctx, lines.data() + 3, 1, 0, lines[3].beg, lines[3].end, &after));
    EXPECT_EQ(after, uint32_t(text.size()));
}

// Tags nested inside one another's unclosed quoted values, every "<" tried
// as the inline phase does: none is complete, and each attempt ends at the
// next quote of its kind rather than at the block's end.
TEST(MatchHtmlTag, NestedUnclosedQuotes) {
    const char* units[] = {"<a b='", "<a b='<c d=\"", "<a b=\"x <c d='y <e f", "<a b c=d\n"};
    for (const char* unit : units) {
        std::string text;
        for (uint32_t i = 0; i < 20000; i++) text += unit;
        Doc d(text);
        std::vector<BlockLine> lines = split_lines(text);
        uint32_t matches = 0;
        uint32_t li = 0;
        for (uint32_t off = 0; off < text.size(); off++) {
            while (off >= lines[li].end && li + 1 < lines.size()) li++;
            if (text[off] != '<') continue;
            uint32_t after;
            matches += match_html_tag(&d.ctx, lines.data(), uint32_t(lines.size()), li, off,
                                      uint32_t(text.size()), &after);
        }
        EXPECT_EQ(matches, 0u) << unit;
    }
}

}  // namespace
