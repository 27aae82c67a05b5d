// Links, images, reference links and wiki links through the whole parser,
// including the reference output budget and inputs built to be slow.
#include <gtest/gtest.h>

#include <string>

#include "parser/parser.h"
#include "support/cases.h"
#include "support/sink.h"

namespace {

TEST(InlineLinks, InlineLinksAndImages) {
    static const Case cases[] = {
        {"[a](b)", 0, "(P {A href=\"b\" \"a\"})"},
        {"[a] (b)", 0, "(P \"[a] (b)\")"},
        {"[a]()", 0, "(P {A href=\"\" \"a\"})"},
        {"[a](<b c>)", 0, "(P {A href=\"b c\" \"a\"})"},
        {"[a](<b)c>)", 0, "(P {A href=\"b)c\" \"a\"})"},
        {"[a](<b>c)", 0, "(P \"[a](\" html:\"<b>\" \"c)\")"},
        {"[a](b 'c')", 0, "(P {A href=\"b\" title=\"c\" \"a\"})"},
        {"[a](b (c))", 0, "(P {A href=\"b\" title=\"c\" \"a\"})"},
        {"[a](b(c))", 0, "(P {A href=\"b(c)\" \"a\"})"},
        {"[a](b 'c' d)", 0, "(P \"[a](b 'c' d)\")"},
        {"[a](b'c')", 0, "(P {A href=\"b'c'\" \"a\"})"},
        {"[a](\\(b)", 0, "(P {A href=\"(b\" \"a\"})"},
        {"[a](a\\*b)", 0, "(P {A href=\"a*b\" \"a\"})"},
        {"[link [inner](x)](y)", 0, "(P \"[link \" {A href=\"x\" \"inner\"} \"](y)\")"},
        {"![outer [inner](x)](y)", 0, "(P {IMG href=\"y\" \"outer \" {A href=\"x\" \"inner\"}})"},
        {"[![i](s)](u)", 0, "(P {A href=\"u\" {IMG href=\"s\" \"i\"}})"},
        {"[x [a](b]c)", 0, "(P \"[x \" {A href=\"b]c\" \"a\"})"},
        {"*[a](b*c)", 0, "(P \"*\" {A href=\"b*c\" \"a\"})"},
        {"*a [b* c](d)", 0, "(P \"*a \" {A href=\"d\" \"b* c\"})"},
        {"[*a*](b)", 0, "(P {A href=\"b\" {EM \"a\"}})"},
        // The ")" lies inside a code span that started in the destination.
        {"[a](`b)`", 0, "(P \"[a](\" {CODE code:\"b)\"})"},
        {"[a](b\n'x\ny')", 0, "(P {A href=\"b\" title=\"x\\ny\" \"a\"})"},
        {"[a](\nb\n)", 0, "(P {A href=\"b\" \"a\"})"},
        {"[a](  \nb)", 0, "(P {A href=\"b\" \"a\"})"},
        {"[a](\n\nb)", 0, "(P \"[a](\") (P \"b)\")"},
        {"> [a](b 'x\n> y') z", 0, "(QUOTE (P {A href=\"b\" title=\"x\\ny\" \"a\"} \" z\"))"},
    };
    run_cases(cases, std::size(cases));
}

TEST(InlineLinks, ReferenceLinks) {
    static const Case cases[] = {
        {"[a]: /a\n\n[a] [A][] [x][a] ![a]", 0,
         "(P {A href=\"/a\" \"a\"} \" \" {A href=\"/a\" \"A\"} \" \" {A href=\"/a\" \"x\"} \" \" "
         "{IMG href=\"/a\" \"a\"})"},
        {"[a]: /a\n\n[a][b]", 0, "(P \"[a][b]\")"},  // no fall-back to the shortcut
        {"[a]: /a\n\n[a][]", 0, "(P {A href=\"/a\" \"a\"})"},
        {"[a]: /a 'T'\n\n[a]", 0, "(P {A href=\"/a\" title=\"T\" \"a\"})"},
        {"[a]: /a\n\n[a](not a link)", 0, "(P {A href=\"/a\" \"a\"} \"(not a link)\")"},
        {"[a]: /a\n[b]: /b\n\n[a]![b]", 0, "(P {A href=\"/a\" \"a\"} {IMG href=\"/b\" \"b\"})"},
        {"[b]: /b\n\n[a][b][c]", 0, "(P {A href=\"/b\" \"a\"} \"[c]\")"},
        {"[c]: /c\n\n[a][b][c]", 0, "(P \"[a]\" {A href=\"/c\" \"b\"})"},
        {"[a b]: /u\n\n[a\nb] [A  B]", 0,
         "(P {A href=\"/u\" \"a\" / \"b\"} \" \" {A href=\"/u\" \"A  B\"})"},
        // A label over two lines of a block quote leaves the "> " out.
        {"> [foo\n> bar]\n\n[foo bar]: /u", 0, "(QUOTE (P {A href=\"/u\" \"foo\" / \"bar\"}))"},
        {"[a]: /a\n\n[[a]]", 0, "(P \"[\" {A href=\"/a\" \"a\"} \"]\")"},
        {"[a]: /a\n\n[x [a]]", 0, "(P \"[x \" {A href=\"/a\" \"a\"} \"]\")"},
        {"[a]: /a\n\n[a\\]]", 0, "(P \"[a]]\")"},
        {"[a\\]]: /a\n\n[a\\]]", 0, "(P {A href=\"/a\" \"a]\"})"},
    };
    run_cases(cases, std::size(cases));
}

TEST(InlineLinks, WikiLinks) {
    static const Case cases[] = {
        {"[[Page]]", PARSE_WIKILINKS, "(P {WIKILINK target=\"Page\" \"Page\"})"},
        {"[[Page|the *page*]]", PARSE_WIKILINKS,
         "(P {WIKILINK target=\"Page\" \"the \" {EM \"page\"}})"},
        {"[[Page|]]", PARSE_WIKILINKS, "(P {WIKILINK target=\"Page\" \"Page\"})"},
        {"[[*a*]]", PARSE_WIKILINKS, "(P {WIKILINK target=\"*a*\" \"*a*\"})"},
        {"[[`c`]]", PARSE_WIKILINKS, "(P {WIKILINK target=\"`c`\" {CODE code:\"c\"}})"},
        {"[[]]", PARSE_WIKILINKS, "(P \"[[]]\")"},
        {"[[a\nb]]", PARSE_WIKILINKS, "(P \"[[a\" / \"b]]\")"},
        {"[[Page]]", 0, "(P \"[[Page]]\")"},
        {"[x [[P]]](u)", PARSE_WIKILINKS, "(P \"[x \" {WIKILINK target=\"P\" \"P\"} \"](u)\")"},
    };
    run_cases(cases, std::size(cases));
    std::string t100(100, 'a'), t101(101, 'a');
    EXPECT_EQ(sink_compact("[[" + t100 + "]]", PARSE_WIKILINKS),
              "(P {WIKILINK target=\"" + t100 + "\" \"" + t100 + "\"})");
    EXPECT_EQ(sink_compact("[[" + t101 + "]]", PARSE_WIKILINKS), "(P \"[[" + t101 + "]]\")");
}

// Links may not hold links. Inside a link's text the outer link wins over
// a permissive autolink, whatever marks ("&", entities, emphasis) the URL
// holds; an explicit link made first (inside an inline component) wins
// over the brackets around it, as it does everywhere.
TEST(InlineLinks, NoLinkInsideALink) {
    constexpr uint32_t AUTO = PARSE_PERMISSIVE_URL_AUTOLINKS | PARSE_PERMISSIVE_EMAIL_AUTOLINKS |
                              PARSE_PERMISSIVE_WWW_AUTOLINKS;
    constexpr uint32_t EXT = AUTO | PARSE_WIKILINKS | PARSE_COMPONENTS | PARSE_ATTRIBUTES;
    static const Case cases[] = {
        {"[www.example.com](http://x)", AUTO, "(P {A href=\"http://x\" \"www.example.com\"})"},
        {"[see https://a.example](http://x)", AUTO,
         "(P {A href=\"http://x\" \"see https://a.example\"})"},
        {"[https://a.example/t?q=1&id=2&b](https://a.example/t?q=1&id=2&b)", AUTO,
         "(P {A href=\"https://a.example/t?q=1&id=2&b\" \"https://a.example/t?q=1&id=2&b\"})"},
        {"[https://a.example/?q=1&amp;id=2](u)", AUTO,
         "(P {A href=\"u\" \"https://a.example/?q=1\" entity:\"&amp;\" \"id=2\"})"},
        {"[www.a.example/?q=1&id=2](u)", AUTO, "(P {A href=\"u\" \"www.a.example/?q=1&id=2\"})"},
        {"[mail me@a.example now](u)", AUTO, "(P {A href=\"u\" \"mail me@a.example now\"})"},
        {"[*https://a.example/?a&b*](u)", AUTO,
         "(P {A href=\"u\" {EM \"https://a.example/?a&b\"}})"},
        {"![see https://a.example/?a&b](u)", AUTO,
         "(P {IMG href=\"u\" \"see https://a.example/?a&b\"})"},
        {"[[P|see www.a.example]]", EXT, "(P {WIKILINK target=\"P\" \"see www.a.example\"})"},
        // The same URL outside a link is still linked.
        {"https://a.example/?a&b [x](u)", AUTO,
         "(P {A href=\"https://a.example/?a&b\" autolink \"https://a.example/?a&b\"} \" \" "
         "{A href=\"u\" \"x\"})"},
        // Component contents and span texts are resolved before the link
        // around them is known.
        {"[x :c[https://a.example/?a&b]](u)", EXT,
         "(P {A href=\"u\" \"x \" {COMPONENT name=\"c\" \"https://a.example/?a&b\"}})"},
        {"[x [me@a.example]{.k}](u)", EXT,
         "(P {A href=\"u\" \"x \" {SPAN attrs=\".k\" \"me@a.example\"}})"},
        {"[x :c[[a](b)]](u)", EXT,
         "(P \"[x \" {COMPONENT name=\"c\" {A href=\"b\" \"a\"}} \"](u)\")"},
        {"[x :c[*[a](b)*]](u)", EXT,
         "(P \"[x \" {COMPONENT name=\"c\" {EM {A href=\"b\" \"a\"}}} \"](u)\")"},
        {"[x :c[[[P]]]](u)", EXT,
         "(P \"[x \" {COMPONENT name=\"c\" {WIKILINK target=\"P\" \"P\"}} \"](u)\")"},
        {"[[P|:c[[a](b)]]]", EXT,
         "(P \"[[P|\" {COMPONENT name=\"c\" {A href=\"b\" \"a\"}} \"]]\")"},
        // Refused as a link, the brackets may still be a span; an image may
        // hold a link.
        {"[x :c[[a](b)]]{.k}", EXT,
         "(P {SPAN attrs=\".k\" \"x \" {COMPONENT name=\"c\" {A href=\"b\" \"a\"}}})"},
        {"![x :c[[a](b)]](u)", EXT,
         "(P {IMG href=\"u\" \"x \" {COMPONENT name=\"c\" {A href=\"b\" \"a\"}}})"},
    };
    run_cases(cases, std::size(cases));
}

TEST(InlineLinks, BudgetCapsReferenceOutput) {
    // Each use costs 1 + 1000 bytes; the document allows 16 bytes per byte.
    std::string doc = "[x]: /" + std::string(999, 'u') + "\n\n" + repeat("[x] ", 200);
    RecordingSink sink;
    ASSERT_EQ(sink_parse(&sink, doc.data(), uint32_t(doc.size()), SinkOptions{}), 0);
    EXPECT_TRUE(sink.errors.empty());
    size_t links = 0, pos = 0;
    while ((pos = sink.compact.find("{A ", pos)) != std::string::npos) links++, pos++;
    uint32_t budget = uint32_t(doc.size()) * 16;
    EXPECT_EQ(links, size_t((budget - 1) / 1001));
    ASSERT_EQ(sink.logs.size(), 1u);
    EXPECT_EQ(sink.logs[0], "Too many link reference definition instantiations.");
    // Inline links are still made once the budget is gone.
    EXPECT_NE(sink.compact.find("\" [x] [x] "), std::string::npos);
    std::string after = doc + "\n\n[y](z)";
    EXPECT_NE(sink_compact(after, 0).find("{A href=\"z\" \"y\"}"), std::string::npos);
}

// Inputs that would be quadratic with a naive search; the results show the
// whole input was handled (timing is left to the benchmarks).
TEST(InlineLinks, PathologicalInputsComplete) {
    const int n = 100000;
    std::string brackets = std::string(n, '[') + std::string(n, ']');
    EXPECT_TRUE(sink_compact(brackets, 0) == "(P \"" + brackets + "\")");
    // With wiki links the innermost "[[]]" has an empty target; the one
    // around it has the target "[]".
    std::string wiki = sink_compact(brackets, MODULE_PARSE_FLAGS);
    EXPECT_TRUE(wiki == "(P \"" + std::string(n - 3, '[') +
                            "\" {WIKILINK target=\"[]\" \"[]\"} \"" + std::string(n - 3, ']') +
                            "\")");
    std::string open = repeat("[a](", n);
    EXPECT_TRUE(sink_compact(open, 0) == "(P \"" + open + "\")");
    std::string nested = repeat("![[", 10000);
    EXPECT_TRUE(sink_compact(nested, MODULE_PARSE_FLAGS) == "(P \"" + nested + "\")");
    std::string images = repeat("![", 10000) + repeat("](a)", 10000);
    std::string got = sink_compact(images, 0);
    EXPECT_EQ(got.rfind("(P {IMG href=\"a\" {IMG href=\"a\" ", 0), 0u);
    EXPECT_EQ(got.find("!!"), std::string::npos);
    std::string titles = repeat("[a](b \"", n);
    EXPECT_TRUE(sink_compact(titles, 0) == "(P \"" + repeat("[a](b \\\"", n) + "\")");
}

}  // namespace
