// The shared link grammar: label, destination and title scans on their own,
// and inline links and link reference definitions reading a destination or
// title the same way.
#include "parser/link_syntax.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/parser.h"
#include "support/sink.h"

namespace {

// One block over `text`: a line per "\n", the ranges as the block phase
// leaves a paragraph's (no line ending inside).
struct Block {
    std::string text;
    std::vector<BlockLine> lines;
    explicit Block(std::string t) : text(std::move(t)) {
        uint32_t b = 0;
        for (uint32_t i = 0; i <= text.size(); i++) {
            if (i == text.size() || text[i] == '\n') {
                lines.push_back({b, i});
                b = i + 1;
            }
        }
    }
    BlockLines view() const { return {text.data(), lines.data(), uint32_t(lines.size())}; }
    std::string range(LinePos first, LinePos last) const {
        std::string out;
        for (uint32_t li = first.line; li <= last.line; li++) {
            uint32_t beg = li == first.line ? first.off : lines[li].beg;
            uint32_t end = li == last.line ? last.off : lines[li].end;
            if (li > first.line) out += '|';
            out.append(text, beg, end - beg);
        }
        return out;
    }
};

TEST(LinkSyntax, Destinations) {
    std::string deep32 = std::string(32, '(') + "a" + std::string(32, ')');
    std::string deep33 = std::string(33, '(') + "a" + std::string(33, ')');
    // Long runs take the wide scan: special bytes before, at and after a
    // 16-byte boundary.
    std::string url = "http://example.com/a/very/long/path/to/somewhere";
    struct Row {
        std::string line;
        bool ok;
        std::string dest;  // raw, without "<>"
        uint32_t after;
    } rows[] = {
        {"<b c>", true, "b c", 5},
        {"<b\\>c> x", true, "b\\>c", 6},
        {"<b<c>", false, "", 0},
        {"<b", false, "", 0},
        {"<>", true, "", 2},
        {"b(c)d e", true, "b(c)d", 5},
        {"b)c", true, "b", 1},
        {"b(c", false, "", 0},
        {"b\\(c", true, "b\\(c", 4},
        {")", false, "", 0},
        {deep32, true, deep32, uint32_t(deep32.size())},
        {deep33, false, "", 0},
        {url, true, url, uint32_t(url.size())},
        {url + " 't'", true, url, uint32_t(url.size())},
        {url.substr(0, 15) + "(x)" + url, true, url.substr(0, 15) + "(x)" + url,
         uint32_t(url.size() + 18)},
        {url.substr(0, 16) + "\x7f" + url, true, url.substr(0, 16), 16},
        {url.substr(0, 17) + "\t", true, url.substr(0, 17), 17},
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9 x", true,
         "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 18},
    };
    for (const Row& r : rows) {
        uint32_t beg = 0, end = 0, after = 0;
        bool ok = scan_destination(r.line.data(), 0, uint32_t(r.line.size()), &beg, &end, &after);
        EXPECT_EQ(ok, r.ok) << r.line;
        if (!ok || !r.ok) continue;
        EXPECT_EQ(r.line.substr(beg, end - beg), r.dest) << r.line;
        EXPECT_EQ(after, r.after) << r.line;
    }
}

TEST(LinkSyntax, Titles) {
    struct Row {
        const char* text;
        bool ok;
        const char* content;             // lines joined by "|"
        uint32_t after_line, after_off;  // after_off: document offset
    } rows[] = {
        {"\"a b\" c", true, "a b", 0, 5},
        {"'a\\'b'", true, "a\\'b", 0, 6},
        {"(a)", true, "a", 0, 3},
        {"(a(b)", false, "", 0, 0},
        {"(a\\(b)", true, "a\\(b", 0, 6},
        {"\"a\nb\nc\"", true, "a|b|c", 2, 7},
        {"\"a\nb", false, "", 0, 0},
        {"x", false, "", 0, 0},
        // A backslash at a line's end escapes nothing of the next line.
        {"\"a\\\n\"", true, "a\\|", 1, 5},
    };
    for (const Row& r : rows) {
        Block b(r.text);
        LinePos first, last, after;
        bool ok = scan_title(b.view(), {0, 0}, &first, &last, &after);
        EXPECT_EQ(ok, r.ok) << r.text;
        if (!ok || !r.ok) continue;
        EXPECT_EQ(b.range(first, last), r.content) << r.text;
        EXPECT_EQ(after.line, r.after_line) << r.text;
        EXPECT_EQ(after.off, r.after_off) << r.text;
    }
}

// Labels scan from any start: after "[" for a definition, after a prefix
// such as "[^".
TEST(LinkSyntax, Labels) {
    struct Row {
        const char* text;
        uint32_t from;
        bool ok;
        const char* label;  // trimmed, lines joined by "|"
    } rows[] = {
        {"[a]: /u", 1, true, "a"},
        {"[  a b  ]", 1, true, "a b"},
        {"[^note]: x", 2, true, "note"},
        {"[a\\]b]", 1, true, "a\\]b"},
        {"[a[b]", 1, false, ""},
        {"[   ]", 1, false, ""},
        {"[a\nb ]", 1, true, "a|b"},
        {"[a\n\xe2\x80\x83]", 1, true, "a"},  // U+2003 is label space
        {"[a", 1, false, ""},
        {"[\xc3\xa9]", 1, true, "\xc3\xa9"},
    };
    for (const Row& r : rows) {
        Block b(r.text);
        LinePos first, last, after;
        bool ok = scan_label(b.view(), {0, r.from}, &first, &last, &after);
        EXPECT_EQ(ok, r.ok) << r.text;
        if (!ok || !r.ok) continue;
        EXPECT_EQ(b.range(first, last), r.label) << r.text;
        EXPECT_EQ(b.text[after.off - 1], ']') << r.text;
    }
    // LABEL_MAX_UNITS units make a label; one more, counted in code points,
    // escape pairs or line breaks, does not.
    const std::string a(LABEL_MAX_UNITS, 'a');
    const std::string e(LABEL_MAX_UNITS - 1, 'a');
    for (const std::string& ok : {a, e + "\\*", e + "\n", e + "\xc3\xa9"}) {
        Block b("[" + ok + "]");
        LinePos first, last, after;
        EXPECT_TRUE(scan_label(b.view(), {0, 1}, &first, &last, &after)) << ok.size();
    }
    for (const std::string& bad : {a + "a", a + "\\*", a + "\n", a + "\xc3\xa9"}) {
        Block b("[" + bad + "]");
        LinePos first, last, after;
        EXPECT_FALSE(scan_label(b.view(), {0, 1}, &first, &last, &after)) << bad.size();
    }
}

// An inline link and a definition read the same destination and title.
TEST(LinkSyntax, InlineLinksAndDefinitionsAgree) {
    const std::string deep32 = std::string(32, '(') + "a" + std::string(32, ')');
    const std::string deep33 = std::string(33, '(') + "a" + std::string(33, ')');
    const std::string rows[] = {
        "/u",
        "<a b>",
        "a(b)c",
        "a\\(b",
        "<a\\>b>",
        "/u 'a title'",
        "/u \"t\\\"u\"",
        "/u (t)",
        "/u\n'over\ntwo'",
        "http://example.com/a/very/long/path/to/somewhere?with=(a)&query",
        deep32,
        deep33,
        "a(b",
        "<a<b>",
    };
    for (const std::string& r : rows) {
        std::string inline_form = sink_compact("[x](" + r + ")", 0);
        std::string reference_form = sink_compact("[x]: " + r + "\n\n[x]", 0);
        EXPECT_EQ(inline_form.find("{A ") != std::string::npos,
                  reference_form.find("{A ") != std::string::npos)
            << r;
        if (inline_form.find("{A ") == std::string::npos) continue;
        EXPECT_EQ(inline_form, reference_form) << r;
    }
}

}  // namespace
