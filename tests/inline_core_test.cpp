// Inline phase through the whole parser: escapes, entities, whitespace, line
// breaks, code spans, math, tables, callback failures and large inputs.
#include <gtest/gtest.h>

#include <string>

#include "parser/parser.h"
#include "support/callbacks.h"
#include "support/cases.h"
#include "support/sink.h"

namespace {

TEST(InlineCore, EscapesEntitiesAndNul) {
    static const Case cases[] = {
        {"a\\*b", 0, "(P \"a*b\")"},
        {"\\a", 0, "(P \"\\\\a\")"},
        {"a\\", 0, "(P \"a\\\\\")"},
        {"a\\\nb\\\n", 0, "(P \"a\" // \"b\\\\\")"},  // a final backslash stays text
        {"\\*", 0, "(P \"*\")"},
        {"&copy; &#169; & copy; &;", 0,
         "(P entity:\"&copy;\" \" \" entity:\"&#169;\" \" & copy; &;\")"},
        {"&amp; &bogus; &#0;", 0,
         "(P entity:\"&amp;\" \" \" entity:\"&bogus;\" \" \" entity:\"&#0;\")"},
        {"&#1234567; &#12345678;", 0, "(P entity:\"&#1234567;\" \" &#12345678;\")"},
        {"&x*y;", 0, "(P \"&x*y;\")"},
        {"!foo", 0, "(P \"!foo\")"},
        {"! [x](y) ![a](b)", 0, "(P \"! \" {A href=\"y\" \"x\"} \" \" {IMG href=\"b\" \"a\"})"},
        {"`\\*<&`", 0, "(P {CODE code:\"\\\\*<&\"})"},
    };
    run_cases(cases, std::size(cases));
    EXPECT_EQ(sink_compact(std::string("a\0b", 3), 0), "(P \"a\" nul \"b\")");
    // Code and math content is not collected, yet a NUL still comes alone.
    EXPECT_EQ(sink_compact(std::string("`a\0b`", 5), 0), "(P {CODE code:\"a\" nul code:\"b\"})");
    EXPECT_EQ(sink_compact(std::string("$a\0b$", 5), PARSE_MATH),
              "(P {MATH math:\"a\" nul math:\"b\"})");
}

TEST(InlineCore, WhitespaceAndLineBreaks) {
    static const Case cases[] = {
        {"a\tb", 0, "(P \"a\\tb\")"},
        {"a b", PARSE_COLLAPSE_WHITESPACE, "(P \"a b\")"},
        {"a   b", PARSE_COLLAPSE_WHITESPACE, "(P \"a b\")"},
        {"a \t b", PARSE_COLLAPSE_WHITESPACE, "(P \"a b\")"},
        {"a\tb", PARSE_COLLAPSE_WHITESPACE, "(P \"a b\")"},
        {"a\nb", 0, "(P \"a\" / \"b\")"},
        {"a \nb", 0, "(P \"a\" / \"b\")"},
        {"a \nb", PARSE_HARD_SOFT_BREAKS, "(P \"a\" // \"b\")"},
        {"a  \nb", 0, "(P \"a\" // \"b\")"},
        {"a \t \nb", 0, "(P \"a\" / \"b\")"},  // the last two blanks must be spaces
        {"a\\\nb", 0, "(P \"a\" // \"b\")"},
        {"a\\\r\nb", 0, "(P \"a\" // \"b\")"},
        {"# a  ", 0, "(H1 \"a\")"},
    };
    run_cases(cases, std::size(cases));
}

TEST(InlineCore, CodeSpans) {
    static const Case cases[] = {
        {"`a`", 0, "(P {CODE code:\"a\"})"},
        {"`` a ` b ``", 0, "(P {CODE code:\"a ` b\"})"},
        {"`  a  `", 0, "(P {CODE code:\" a \"})"},
        {"` `", 0, "(P {CODE code:\" \"})"},
        {"`  `", 0, "(P {CODE code:\"  \"})"},
        {"`a ``b", 0, "(P \"`a ``b\")"},
        {"`a\nb`", 0, "(P {CODE code:\"a b\"})"},
        // Blanks before a line ending stay, and the ending is one more space.
        {"`a  \nb`", 0, "(P {CODE code:\"a   b\"})"},
        // The opening run ends its line and the closing run starts one.
        {"``\nfoo\n``tail", 0, "(P {CODE code:\"foo\"} \"tail\")"},
        {"``\nfoo  \n``", 0, "(P {CODE code:\"foo  \"})"},
        // A tab among the blanks before a line ending is content other than
        // spaces, so one space is stripped on each side (the line ending).
        {"` \t\n`", 0, "(P {CODE code:\"\\t\"})"},
        {"` \t \n`", 0, "(P {CODE code:\"\\t \"})"},
        {"`  \n`", 0, "(P {CODE code:\"   \"})"},
        {"x <`a`> *`b*`", 0, "(P \"x <\" {CODE code:\"a\"} \"> *\" {CODE code:\"b*\"})"},
    };
    run_cases(cases, std::size(cases));
    std::string b32(32, '`'), b33(33, '`');
    EXPECT_EQ(sink_compact(b33 + "a" + b33, 0), "(P \"" + b33 + "a" + b33 + "\")");
    EXPECT_EQ(sink_compact(b32 + "a" + b32, 0), "(P {CODE code:\"a\"})");
}

TEST(InlineCore, CodeSpanMemoryKeepsLaterSpans) {
    // The first search fails and records the runs it saw; later runs must
    // still find their closers.
    EXPECT_EQ(sink_compact("`a ``b`` ```c```", 0),
              "(P \"`a \" {CODE code:\"b\"} \" \" {CODE code:\"c\"})");
    EXPECT_EQ(sink_compact("``a `b` c", 0), "(P \"``a \" {CODE code:\"b\"} \" c\")");
    EXPECT_EQ(sink_compact("``a `b` ``c", 0), "(P {CODE code:\"a `b` \"} \"c\")");
}

TEST(InlineCore, Math) {
    static const Case cases[] = {
        {"$x$ $$x$$", PARSE_MATH, "(P {MATH math:\"x\"} \" \" {MATHD math:\"x\"})"},
        {"$x$$ $$x$", PARSE_MATH, "(P \"$x$$ $$x$\")"},
        {"a$x$b ($x$)", PARSE_MATH, "(P \"a$x$b (\" {MATH math:\"x\"} \")\")"},
        {"$5 and $10", PARSE_MATH, "(P \"$5 and $10\")"},
        {"$\\alpha *a* `c`$", PARSE_MATH, "(P {MATH math:\"\\\\alpha *a* `c`\"})"},
        {"$a$ and $b$", PARSE_MATH, "(P {MATH math:\"a\"} \" and \" {MATH math:\"b\"})"},
        {"$a\nb$", PARSE_MATH, "(P {MATH math:\"a b\"})"},
        {"$$$x$$$", PARSE_MATH, "(P \"$$$x$$$\")"},
        {"$x$", 0, "(P \"$x$\")"},
        // One pass for emphasis and math: the pair that closes first wins.
        {"*a $b* c$", PARSE_MATH, "(P {EM \"a $b\"} \" c$\")"},
        {"$a *b$ c*", PARSE_MATH, "(P {MATH math:\"a *b\"} \" c*\")"},
    };
    run_cases(cases, std::size(cases));
}

TEST(InlineCore, Tables) {
    static const Case cases[] = {
        {"a|b\n-|-\nx", PARSE_TABLES,
         "(TABLE cols=2 body=1 (THEAD (TR (TH \"a\") (TH \"b\"))) (TBODY (TR (TD \"x\") (TD))))"},
        {"| a || b |\n|-|-|-|", PARSE_TABLES,
         "(TABLE cols=3 body=0 (THEAD (TR (TH \"a\") (TH) (TH \"b\"))))"},
        {"a | b\n-|-\nc | d | e | f", PARSE_TABLES,
         "(TABLE cols=2 body=1 (THEAD (TR (TH \"a\") (TH \"b\"))) (TBODY (TR (TD \"c\") (TD "
         "\"d\"))))"},
        {"a|b|||\n:-: | -: | :- | -", PARSE_TABLES,
         "(TABLE cols=4 body=0 (THEAD (TR (TH center \"a\") (TH right \"b\") (TH left) (TH))))"},
        // Every unescaped pipe splits, also in a code span or a link; an
        // escaped one is a pipe, also in a code span.
        {"a `|` b\n-|-", PARSE_TABLES,
         "(TABLE cols=2 body=0 (THEAD (TR (TH \"a `\") (TH \"` b\"))))"},
        {"[a|b](c)\n-|-", PARSE_TABLES,
         "(TABLE cols=2 body=0 (THEAD (TR (TH \"[a\") (TH \"b](c)\"))))"},
        {"a `\\|` b | c\n-|-", PARSE_TABLES,
         "(TABLE cols=2 body=0 (THEAD (TR (TH \"a \" {CODE code:\"|\"} \" b\") (TH \"c\"))))"},
        {"a `\\|` b\n-", PARSE_TABLES, "(H2 \"a \" {CODE code:\"\\\\|\"} \" b\")"},
        {"a \\| b | *c*\n-|-", PARSE_TABLES,
         "(TABLE cols=2 body=0 (THEAD (TR (TH \"a | b\") (TH {EM \"c\"}))))"},
    };
    run_cases(cases, std::size(cases));
}

// The scan passes over letters, digits and spaces sixteen bytes at a time
// and over mark bytes that make nothing (a "." not after "www", a ":"
// before neither a letter nor "/", a "!" not before "["): marks on either
// side of a 16-byte boundary and at line ends must still be found.
TEST(InlineCore, ScanSkipsKeepEveryMark) {
    constexpr uint32_t URL = PARSE_PERMISSIVE_URL_AUTOLINKS;
    constexpr uint32_t WWW = PARSE_PERMISSIVE_WWW_AUTOLINKS;
    static const Case cases[] = {
        {"0123456789abcde![a](b)", 0, "(P \"0123456789abcde\" {IMG href=\"b\" \"a\"})"},
        {"0123456789abcdef![a](b)", 0, "(P \"0123456789abcdef\" {IMG href=\"b\" \"a\"})"},
        {"0123456789abcd! [a]", 0, "(P \"0123456789abcd! [a]\")"},
        {"0123456789a www.example.com", WWW,
         "(P \"0123456789a \" {A href=\"http://www.example.com\" autolink \"www.example.com\"})"},
        {"a. b: c:d 0123456789 http://x.y", URL,
         "(P \"a. b: c:d 0123456789 \" {A href=\"http://x.y\" autolink \"http://x.y\"})"},
        {"0123456789abcdefghij*a*", 0, "(P \"0123456789abcdefghij\" {EM \"a\"})"},
        {"a:\n:b[c]", PARSE_COMPONENTS, "(P \"a:\" / {COMPONENT name=\"b\" \"c\"})"},
        {"x  y\t\tz", PARSE_COLLAPSE_WHITESPACE, "(P \"x y z\")"},
    };
    run_cases(cases, std::size(cases));
}

// A row's cell boundaries are kept on the stack up to 64 of them.
TEST(InlineCore, TableRowsWithManyCells) {
    for (int cols : {62, 63, 70}) {
        std::string head, delim, expected = "(THEAD (TR";
        for (int i = 0; i < cols; i++) {
            head += (i ? "|" : "") + std::string(1, char('a' + i % 26));
            delim += i ? "|-" : "-";
            expected += " (TH \"" + std::string(1, char('a' + i % 26)) + "\")";
        }
        expected += "))";
        std::string doc = head + "\n" + delim + "\n";
        std::string out = sink_compact(doc, PARSE_TABLES);
        EXPECT_NE(out.find(expected), std::string::npos) << cols << " columns: " << out;
    }
}

// Callbacks that fail at the n-th inline call.
struct Failing {
    int calls = 0;
    int fail_at = 0;
    std::string log;
};

int failing_text(TextType, const char*, unsigned, void* ud) {
    auto* f = static_cast<Failing*>(ud);
    return ++f->calls == f->fail_at ? 7 : 0;
}
int failing_span(SpanType, const void*, void* ud) {
    auto* f = static_cast<Failing*>(ud);
    return ++f->calls == f->fail_at ? 5 : 0;
}
void record_log(const char* m, void* ud) {
    static_cast<Failing*>(ud)->log += m;
}

TEST(InlineCore, CallbackFailureStopsAndIsLogged) {
    const std::string doc = "a *b* [x](y \"t\nu\") `c`\nd";
    Failing f;
    f.fail_at = 2;
    ParseCallbacks cb = {0,           0,           ignore_block, ignore_block,
                         ignore_span, ignore_span, failing_text, record_log,
                         nullptr,     nullptr};
    EXPECT_EQ(parse_markdown(doc.data(), uint32_t(doc.size()), &cb, &f), 7);
    EXPECT_EQ(f.log, "Aborted from text() callback.");
    EXPECT_EQ(f.calls, 2);

    Failing g;
    g.fail_at = 1;
    ParseCallbacks cs = {0,           0,           ignore_block, ignore_block, failing_span,
                         ignore_span, ignore_text, record_log,   nullptr,      nullptr};
    EXPECT_EQ(parse_markdown(doc.data(), uint32_t(doc.size()), &cs, &g), 5);
    EXPECT_EQ(g.log, "Aborted from enter_span() callback.");
}

// `unit` written over until the text is at least `bytes` long.
std::string fill_bytes(const std::string& unit, size_t bytes) {
    std::string s;
    while (s.size() < bytes) s += unit;
    return s;
}

// Inputs that would take quadratic time with a naive search; here they must
// come out right (the benchmark measures their time).
TEST(InlineCore, LargeInputs) {
    RecordingSink sink;
    std::string openers = fill_bytes("*a ", 300000);
    ASSERT_EQ(sink_parse(&sink, openers.data(), uint32_t(openers.size()), SinkOptions{}), 0);
    EXPECT_TRUE(sink.errors.empty());
    EXPECT_EQ(sink.compact, "(P \"" + openers.substr(0, openers.size() - 1) + "\")");

    std::string pairs = fill_bytes("a*", 300000);
    RecordingSink s2;
    ASSERT_EQ(sink_parse(&s2, pairs.data(), uint32_t(pairs.size()), SinkOptions{}), 0);
    EXPECT_TRUE(s2.errors.empty());
    EXPECT_EQ(s2.compact.substr(0, 22), "(P \"a\" {EM \"a\"} \"a\" {E");

    std::string ticks;
    for (size_t k = 1; k <= 3000; k++) ticks += std::string(k, '`') + "a";
    RecordingSink s3;
    ASSERT_EQ(sink_parse(&s3, ticks.data(), uint32_t(ticks.size()), SinkOptions{}), 0);
    EXPECT_EQ(s3.compact, "(P \"" + ticks + "\")");
}

}  // namespace
