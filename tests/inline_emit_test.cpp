// Inline emission of spans and their details, text types of raw HTML, and
// the line ends that constructs spanning lines take in.
#include <gtest/gtest.h>

#include "parser/parser.h"
#include "support/sink.h"

namespace {

struct Case {
    const char* input;
    uint32_t flags;
    const char* expected;
};

void run_cases(const Case* cases, size_t n) {
    for (size_t i = 0; i < n; i++)
        EXPECT_EQ(sink_compact(cases[i].input, cases[i].flags), cases[i].expected)
            << "input: " << cases[i].input << " flags: " << cases[i].flags;
}

TEST(InlineEmit, RawHtmlTexts) {
    static const Case cases[] = {
        {"<b>x</b>", 0, "(P html:\"<b>\" \"x\" html:\"</b>\")"},
        // A line end inside raw HTML is HTML too, blanks before it kept.
        {"a <span\nclass=\"x\">b", 0, "(P \"a \" html:\"<span\\nclass=\\\"x\\\">\" \"b\")"},
        {"a <span  \nclass=\"x\">", 0, "(P \"a \" html:\"<span  \\nclass=\\\"x\\\">\")"},
        {"a <b>", PARSE_NO_HTML_SPANS, "(P \"a <b>\")"},
    };
    run_cases(cases, std::size(cases));
}

TEST(InlineEmit, LinkDetails) {
    static const Case cases[] = {
        // The title's line ending is inside the link: no break is reported.
        {"[a](b \"t\nu\") next", 0, "(P {A href=\"b\" title=\"t\\nu\" \"a\"} \" next\")"},
        {"[a](b\\*c \"t\\*\")", 0, "(P {A href=\"b*c\" title=\"t*\" \"a\"})"},
        {"![a *b*](c)", 0, "(P {IMG href=\"c\" \"a \" {EM \"b\"}})"},
        {"[y]\n\n[y]: /u \"T\"", 0, "(P {A href=\"/u\" title=\"T\" \"y\"})"},
        {"<https://a.example/c?d> <foo@bar.example>", 0,
         "(P {A href=\"https://a.example/c?d\" autolink \"https://a.example/c?d\"} \" \" "
         "{A href=\"mailto:foo@bar.example\" autolink \"foo@bar.example\"})"},
        // An autolink keeps its backslashes, in the href and in the text.
        {"<http://a\\*b>", 0, "(P {A href=\"http://a\\\\*b\" autolink \"http://a\\\\*b\"})"},
        {"www.example.com.", PARSE_PERMISSIVE_WWW_AUTOLINKS,
         "(P {A href=\"http://www.example.com\" autolink \"www.example.com\"} \".\")"},
        {"*www.example.com*", PARSE_PERMISSIVE_WWW_AUTOLINKS,
         "(P {EM {A href=\"http://www.example.com\" autolink \"www.example.com\"}})"},
    };
    run_cases(cases, std::size(cases));
}

TEST(InlineEmit, WikiLinksComponentsAndAttributes) {
    static const Case cases[] = {
        {"[[Page]] [[Page|the *page*]] [[Page|]]", PARSE_WIKILINKS,
         "(P {WIKILINK target=\"Page\" \"Page\"} \" \" {WIKILINK target=\"Page\" \"the \" {EM "
         "\"page\"}} \" \" {WIKILINK target=\"Page\" \"Page\"})"},
        {":my-widget x", PARSE_COMPONENTS, "(P {COMPONENT name=\"my-widget\"} \" x\")"},
        {"a :badge[New]{color=red} b", PARSE_COMPONENTS,
         "(P \"a \" {COMPONENT name=\"badge\" attrs=\"color=red\" \"New\"} \" b\")"},
        // Pairs never cross a component's boundary.
        {"*a :x[b* c]*", PARSE_COMPONENTS, "(P {EM \"a \" {COMPONENT name=\"x\" \"b* c\"}})"},
        {"$a :y[b$ c]", PARSE_COMPONENTS | PARSE_MATH, "(P \"$a \" {COMPONENT name=\"y\" \"b$ c\"})"},
        {"***a***{.x} `c`{.lang}", PARSE_ATTRIBUTES,
         "(P {EM attrs=\".x\" {STRONG \"a\"}} \" \" {CODE attrs=\".lang\" code:\"c\"})"},
        {"[n](x){.w} [s]{.v}", PARSE_ATTRIBUTES,
         "(P {A href=\"x\" attrs=\".w\" \"n\"} \" \" {SPAN attrs=\".v\" \"s\"})"},
        {"~a~{.d}", PARSE_ATTRIBUTES | PARSE_STRIKETHROUGH, "(P {DEL attrs=\".d\" \"a\"})"},
        // A link whose "[" lies in a span's attribute block is not entered,
        // so it is not left either (found by fuzzing).
        {"[a]{[}](b)", PARSE_ATTRIBUTES, "(P {SPAN attrs=\"[\" \"a\"} \"](b)\")"},
    };
    run_cases(cases, std::size(cases));
}

TEST(InlineEmit, LineEndsInsideSpans) {
    static const Case cases[] = {
        {"x  \n`a`  \ny", 0, "(P \"x\" // {CODE code:\"a\"} // \"y\")"},
        {"*a  \nb*", 0, "(P {EM \"a\" // \"b\"})"},
        {"a\\\n*b*", 0, "(P \"a\" // {EM \"b\"})"},
        {"> a\n> b `c\n> d`", 0, "(QUOTE (P \"a\" / \"b \" {CODE code:\"c d\"}))"},
    };
    run_cases(cases, std::size(cases));
}

}  // namespace
