// The parser's source ranges (PARSE_SOURCE_POSITIONS): each entered block's
// range as "type@L:C-L:C" and each span's as "s<type>@L:C-L:C" (byte
// columns, end column inclusive).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/parser.h"
#include "render/ast/ast.h"
#include "render/html/html.h"
#include "support/sink.h"

namespace {

// Parses small Markdown documents with source positions on and compares the ranges of blocks and
// spans, written as text, with expected strings. A range arrives through on_range before the enter
// callback it belongs to: on_range parks it in Ranges, and the enter callback has take print it
// and clear it. The leave and text callbacks add nothing. Further tests run the documents through
// the checking sink, parse with the flag off and a null callback, and compare renders with and
// without the flag.
struct Ranges {
    // Borrowed, and dereferenced by on_range and take, so it must be set before the parse and
    // outlive it.
    const std::string* doc;
    // Byte offsets into doc; end is exclusive.
    uint32_t beg = 0, end = 0;
    bool pending = false;
    std::string out;
    std::string error;
};

// Turns a byte offset into a 1-based line and column by counting from the start of the document.
// In "hello\nworld\n" offset 10 passes one line feed and then four bytes, giving 2:5.
void point(const std::string& doc, uint32_t off, std::string* out) {
    uint32_t line = 1, col = 1;
    // The size bound keeps an offset that on_range has already reported as an error from reading
    // past the text.
    for (uint32_t i = 0; i < off && i < doc.size(); i++) {
        // A carriage return breaks the line only when no line feed follows. In "a\r\nb" the return
        // moves neither line nor column and the line feed does the break, so b is at 2:1.
        if (doc[i] == '\n' || (doc[i] == '\r' && (i + 1 >= doc.size() || doc[i + 1] != '\n'))) {
            line++;
            col = 1;
        } else if (doc[i] != '\r') {
            col++;
        }
    }
    *out += std::to_string(line) + ":" + std::to_string(col);
}

void on_range(uint32_t beg, uint32_t end, void* ud) {
    Ranges* r = static_cast<Ranges*>(ud);
    // The failure is kept for ranges() to check after the parse. An end equal to the size is valid
    // because it is exclusive.
    if (beg > end || end > r->doc->size()) r->error = "range out of the document";
    r->beg = beg;
    r->end = end;
    r->pending = true;
}

void take(Ranges* r, const std::string& what) {
    // Cleared so that a later enter without a range of its own does not print this one again.
    r->pending = false;
    if (!r->out.empty()) r->out += ' ';
    r->out += what + "@";
    point(*r->doc, r->beg, &r->out);
    r->out += '-';
    // The exclusive end becomes the last byte covered. An empty range prints its start twice,
    // which also keeps end - 1 from wrapping at offset 0.
    point(*r->doc, r->end > r->beg ? r->end - 1 : r->beg, &r->out);
}

int on_enter(BlockType type, const void*, void* ud) {
    Ranges* r = static_cast<Ranges*>(ud);
    if (r->pending) take(r, std::to_string(int(type)));  // none: the document, table parts
    return 0;
}
int on_enter_span(SpanType type, const void*, void* ud) {
    Ranges* r = static_cast<Ranges*>(ud);
    // The "s" keeps the two numberings apart: 4 is a list item as a block but a code span as a
    // span.
    if (r->pending) take(r, "s" + std::to_string(int(type)));
    return 0;
}
int on_leave(BlockType, const void*, void*) {
    return 0;
}
int on_span(SpanType, const void*, void*) {
    return 0;
}
int on_text(TextType, const char*, unsigned, void*) {
    return 0;
}

// Returns the entries in the order the parser enters them, so a container stands before its
// contents. The positions flag is added here, and cases name only the syntax flags they need.
std::string ranges(const std::string& doc, uint32_t flags) {
    Ranges r;
    r.doc = &doc;
    ParseCallbacks cb = {
        .abi_version = 0,
        .flags = flags | PARSE_SOURCE_POSITIONS,
        .enter_block = on_enter,
        .leave_block = on_leave,
        .enter_span = on_enter_span,
        .leave_span = on_span,
        .text = on_text,
        .log_message = nullptr,
        .reserved = nullptr,
        .source_range = on_range,
    };
    EXPECT_EQ(parse_markdown(doc.data(), uint32_t(doc.size()), &cb, &r), 0);
    EXPECT_EQ(r.error, "");
    return r.out;
}

struct RangeCase {
    const char* name;
    // Converted to a std::string at its first zero byte, so a case cannot contain one.
    const char* input;
    const char* expected;  // BlockType@start-end per entered block
    uint32_t flags = 0;
};

// Types: 1 quote, 2 ul, 3 ol, 4 li, 5 hr, 6 h, 7 code, 8 html, 9 p, 10 table.
const RangeCase kCases[] = {
    {"paragraph", "hello\nworld\n", "9@1:1-2:5"},
    {"trailing blanks are on the line", "a  \nb  \n", "9@1:1-2:3"},
    {"atx heading with closing run", "# hi #\n", "6@1:1-1:6"},
    {"indented atx heading", "  ## x\n", "6@1:3-1:6"},
    {"empty atx heading", "#\n", "6@1:1-1:1"},
    {"setext heading", "p\n===\n", "6@1:1-2:3"},
    {"fenced code with its fences", "```js\nx\n```\n\nafter\n", "7@1:1-3:3 9@5:1-5:5"},
    {"unclosed fence", "```\nx\n", "7@1:1-2:1"},
    {"indented code", "    code\n\n***\n", "7@1:5-1:8 5@3:1-3:3"},
    {"html block", "<div>\nx\n</div>\n", "8@1:1-3:6"},
    // Found by the parser fuzz target: the indentation is the block's text too.
    {"indented html block", " <td\n", "8@1:1-1:4"},
    {"quote with lazy line", "> a\nb\n\n> c\n", "1@1:1-2:1 9@1:3-2:1 1@4:1-4:3 9@4:3-4:3"},
    {"loose list", "- a\n\n  b\n\n- c\n",
     "2@1:1-5:3 4@1:1-3:3 9@1:3-1:3 9@3:3-3:3 4@5:1-5:3 9@5:3-5:3"},
    {"tight list, empty item", "-\n- b\n", "2@1:1-2:3 4@1:1-1:1 4@2:1-2:3"},
    {"ordered list with quote", "1. a\n   > q\n\n2. b\n",
     "3@1:1-4:4 4@1:1-2:6 9@1:4-1:4 1@2:4-2:6 9@2:6-2:6 4@4:1-4:4 9@4:4-4:4"},
    {"nested containers on one line", "> - a\n>   b\n", "1@1:1-2:5 2@1:3-2:5 4@1:3-2:5"},
    {"code in an item", "- a\n  ```\n  x\n", "2@1:1-3:3 4@1:1-3:3 7@2:3-3:3"},
    {"fence after the quote ends is not the quote's", "> ```\n> x\n\n```\n",
     "1@1:1-2:3 7@1:3-2:3 7@4:1-4:3"},
    {"link definition only", "[a]: /u\n\nb\n", "9@3:1-3:1"},
    {"crlf", "a\r\nb\r\n\r\n# c\r\n", "9@1:1-2:1 6@4:1-4:3"},
    {"tab before code", "\tx\n", "7@1:2-1:2"},
    // 13 tr, 14 th, 15 td: a row its line, a cell its content without blanks.
    {"table", "| a |\n|---|\n| b |\n", "10@1:1-3:5 13@1:1-1:5 14@1:3-1:3 13@3:1-3:5 15@3:3-3:3",
     PARSE_TABLES},
    {"paragraph before table", "p\n| a |\n|---|\n", "9@1:1-1:1 10@2:1-3:5 13@2:1-2:5 14@2:3-2:3",
     PARSE_TABLES},
    {"sibling items", "- a\n- b\n- c\n", "2@1:1-3:3 4@1:1-1:3 4@2:1-2:3 4@3:1-3:3"},
    {"thematic break inside quote", ">  ***\n", "1@1:1-1:6 5@1:4-1:6"},
    // Spans: 0 em, 1 strong, 2 a, 3 img, 4 code, 5 del.
    {"emphasis from one run: the outer span takes the outer delimiters", "***a*** b\n",
     "9@1:1-1:9 s0@1:1-1:7 s1@1:2-1:6"},
    {"strong then emphasis from an even run", "****a****\n", "9@1:1-1:9 s1@1:1-1:9 s1@1:3-1:7"},
    {"a link with its destination and title", "x [a *b*](/u \"t\") y\n",
     "9@1:1-1:19 s2@1:3-1:17 s0@1:6-1:8"},
    {"a reference link covers its label, not the definition", "[a][r]\n\n[r]: /u\n",
     "9@1:1-1:6 s2@1:1-1:6"},
    {"image, code span and autolink", "![i](p) `c` <http://x>\n",
     "9@1:1-1:22 s3@1:1-1:7 s4@1:9-1:11 s2@1:13-1:22"},
    {"emphasis over a line end, in a quote", "> *a\n> b*\n", "1@1:1-2:4 9@1:3-2:4 s0@1:3-2:4"},
    {"an attribute block after the closer is part of the span", "*a*{.x} ~~b~~\n",
     "9@1:1-1:13 s0@1:1-1:7 s5@1:9-1:13", PARSE_ATTRIBUTES | PARSE_STRIKETHROUGH},
    {"spans in a table cell", "| *a* |\n|---|\n| `b` |\n",
     "10@1:1-3:7 13@1:1-1:7 14@1:3-1:5 s0@1:3-1:5 13@3:1-3:7 15@3:3-3:5 s4@3:3-3:5", PARSE_TABLES},
};

TEST(SourceRange, Cases) {
    for (const RangeCase& c : kCases)
        EXPECT_EQ(ranges(c.input, c.flags), c.expected) << c.name << ": " << c.input;
}

TEST(SourceRange, ContractSinkAgrees) {
    // Each block's range nests in its parent's and holds the block's texts.
    const char* extra[] = {
        "> - a\n>   ```\n>   x\n>   ```\n> b\n",
        "::card{.x}\nhi\n::\n",
        "- [ ] a\n- [x] b\n\n| a | b |\n|---|:-:|\n| `c` | *d* |\n",
        "---\nt: 1\n---\n# h {#i}\n\n> [!NOTE]\n> n\n\n<div>\nx\n</div>\n\n[r]: /u\n",
        "1. a\r\n\r\n   b\r\n2) c\r\n",
    };
    std::vector<std::string> docs(std::begin(extra), std::end(extra));
    // Only the text is reused: a case's own flags and expected string play no part here.
    for (const RangeCase& c : kCases) docs.push_back(c.input);
    for (const std::string& d : docs) {
        // A fresh sink for each document, so errors do not carry over to the next.
        RecordingSink sink;
        SinkOptions o;
        o.flags = MODULE_PARSE_FLAGS | PARSE_SOURCE_POSITIONS;
        o.record = false;
        EXPECT_EQ(sink_parse(&sink, d.data(), uint32_t(d.size()), o), 0) << d;
        // The message is evaluated only on failure, when errors has a first element to read.
        EXPECT_TRUE(sink.errors.empty()) << d << ": " << sink.errors[0];
    }
}

TEST(SourceRange, OffWithoutTheFlag) {
    // Without the flag the callback may be null: nothing reads it.
    const std::string doc = "# a\n\n- b\n";
    ParseCallbacks cb = {
        .abi_version = 0,
        .flags = 0,
        .enter_block = on_enter,
        .leave_block = on_leave,
        .enter_span = on_span,
        .leave_span = on_span,
        .text = on_text,
        .log_message = nullptr,
        .reserved = nullptr,
        .source_range = nullptr,
    };
    Ranges r;
    r.doc = &doc;
    EXPECT_EQ(parse_markdown(doc.data(), uint32_t(doc.size()), &cb, &r), 0);
    // With no on_range installed pending stays false and nothing is printed; the stronger check is
    // that the parse above returns 0 without calling the null pointer.
    EXPECT_EQ(r.out, "");
}

// Found by the AST fuzz target: the parser flag set alone (a number of
// parser flags) sent ranges to a renderer that had built no line index.
TEST(SourceRange, ParserFlagAloneReachesNoRenderer) {
    // The explicit length is needed because the literal holds a zero byte; 24 bytes end the
    // document at the second "ba".
    const std::string doc("__foo_ bar_\f\x7f\x0f\0__foo_ bar_\n", 24);
    const uint32_t flags = 0x5f5f00;
    // If the number lacked this bit, both renders below would get equal flags and the comparison
    // would prove nothing, so the test stops here.
    ASSERT_TRUE(flags & PARSE_SOURCE_POSITIONS);
    auto append = [](const char* b, uint32_t n, void* u) {
        static_cast<std::string*>(u)->append(b, n);
    };
    for (auto entry : {render_ast, render_html}) {
        std::string with, without;
        EXPECT_EQ(entry(doc.data(), uint32_t(doc.size()), append, &with, flags, 0x66), 0);
        // Only the positions bit differs from the call above, so a difference in output can come
        // only from it.
        EXPECT_EQ(entry(doc.data(), uint32_t(doc.size()), append, &without,
                        flags & ~uint32_t(PARSE_SOURCE_POSITIONS), 0x66),
                  0);
        EXPECT_EQ(with, without);
    }
}

}  // namespace
