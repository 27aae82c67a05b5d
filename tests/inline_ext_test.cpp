// Inline components, bracketed spans and attribute blocks after elements,
// through the whole parser; every result is also checked for proper nesting
// by the recording sink.
#include <gtest/gtest.h>

#include <string>

#include "parser/parser.h"
#include "support/sink.h"

namespace {

// Parses short inputs with the component and attribute extensions on or off and compares the
// compact result with an expected string. The tables pass through run_cases, while generated
// inputs, built with repeat, probe the limits on component count, brace depth and input size. Many
// rows pin the fallback: a construct that is not complete must come back as text with no byte
// lost.
struct Case {
    const char* input;
    uint32_t flags;
    const char* expected;  // compact form of the recording sink
};

// The array arrives as a pointer, so callers pass its size. EXPECT_EQ does not stop the loop, and
// one run reports every failing row with its input and flags.
void run_cases(const Case* cases, size_t n) {
    for (size_t i = 0; i < n; i++)
        EXPECT_EQ(sink_compact(cases[i].input, cases[i].flags), cases[i].expected)
            << "input: " << cases[i].input << " flags: " << cases[i].flags;
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; i++) out += s;
    return out;
}

constexpr uint32_t COMP = PARSE_COMPONENTS;
// Not needed for a component's own block: ":badge[New]{color=red}" gets its attrs with COMP alone.
constexpr uint32_t ATTR = PARSE_ATTRIBUTES;

// A one-word name needs a "[" or "{" right after it, so ":x" is text while ":x[]" is an empty
// component; a name with a hyphen, as in ":my-widget", stands by itself. A colon directly after a
// letter starts nothing.
TEST(InlineExt, Components) {
    // The content ends where the bracket count returns to zero, and neither backticks nor a
    // backslash hide a bracket from that count. In ":a[x :b[y]{z]}" the depth goes 1, 2, 1, 0, so
    // the content is "x :b[y]{z"; the inner block would end beyond it, and ":b" therefore stays
    // text.
    static const Case cases[] = {
        {"a :badge[New]{color=red} b", COMP,
         "(P \"a \" {COMPONENT name=\"badge\" attrs=\"color=red\" \"New\"} \" b\")"},
        {":my-widget :widget x:widget[y]", COMP,
         "(P {COMPONENT name=\"my-widget\"} \" :widget x:widget[y]\")"},
        {":x{a=1} :x[]", COMP, "(P {COMPONENT name=\"x\" attrs=\"a=1\"} \" \" {COMPONENT name=\"x\"})"},
        {":smile: :x", COMP, "(P \":smile: :x\")"},
        {":a[**b**]", COMP, "(P {COMPONENT name=\"a\" {STRONG \"b\"}})"},
        {":a[b :c[d] e]", COMP,
         "(P {COMPONENT name=\"a\" \"b \" {COMPONENT name=\"c\" \"d\"} \" e\"})"},
        {":a[unclosed", COMP, "(P \":a[unclosed\")"},
        {":a[x](y)", COMP, "(P {COMPONENT name=\"a\" \"x\"} \"(y)\")"},
        {":a[[l](u)]", COMP, "(P {COMPONENT name=\"a\" {A href=\"u\" \"l\"}})"},
        {":a[b]", 0, "(P \":a[b]\")"},
        // Delimiters and brackets inside the content pair only there.
        {"*x :b[c* d]", COMP, "(P \"*x \" {COMPONENT name=\"b\" \"c* d\"})"},
        {"*x :b[c]*", COMP, "(P {EM \"x \" {COMPONENT name=\"b\" \"c\"}})"},
        {"[z :b[a\\[]]](u)", COMP, "(P {A href=\"u\" \"z \" {COMPONENT name=\"b\" \"a[]\"}})"},
        // A construct that starts in the content and runs past its end is text.
        {":b[`x]` y", COMP, "(P {COMPONENT name=\"b\" \"`x\"} \"` y\")"},
        {":a[x :b[y]{z]}", COMP, "(P {COMPONENT name=\"a\" \"x :b[y]{z\"} \"}\")"},
        {":c[[a](x]) y", COMP, "(P {COMPONENT name=\"c\" \"[a](x\"} \") y\")"},
        {"http://a.b :x-y", COMP | PARSE_PERMISSIVE_URL_AUTOLINKS,
         "(P {A href=\"http://a.b\" autolink \"http://a.b\"} \" \" {COMPONENT name=\"x-y\"})"},
    };
    run_cases(cases, std::size(cases));
}

// From the seventeenth component on the node is still reported, but its content is not parsed for
// inlines: "*x*" comes out as text there and as EM in the sixteen before it.
TEST(InlineExt, ComponentsBeyondSixteenKeepTheirSpan) {
    std::string doc = repeat(":a[*x*]", 17);
    std::string expected = "(P " + repeat("{COMPONENT name=\"a\" {EM \"x\"}} ", 16) +
                           "{COMPONENT name=\"a\" \"*x*\"})";
    EXPECT_EQ(sink_compact(doc, COMP), expected);
}

// Spans and links nest either way round. A line ending inside the block is kept in attrs, but a
// blank line ends the paragraph and leaves the "{" as text. If the label has a reference
// definition, the link wins and takes the block as its own.
TEST(InlineExt, BracketedSpans) {
    static const Case cases[] = {
        {"[note]{.warn}", ATTR, "(P {SPAN attrs=\".warn\" \"note\"})"},
        {"[*a*]{x}", ATTR, "(P {SPAN attrs=\"x\" {EM \"a\"}})"},
        {"[a [b](c)]{x}", ATTR, "(P {SPAN attrs=\"x\" \"a \" {A href=\"c\" \"b\"}})"},
        {"[[b]{x}](c)", ATTR, "(P {A href=\"c\" {SPAN attrs=\"x\" \"b\"}})"},
        {"[a]{x\ny}", ATTR, "(P {SPAN attrs=\"x\\ny\" \"a\"})"},
        {"![a]{x}", ATTR, "(P \"![a]{x}\")"},
        {"[a]{", ATTR, "(P \"[a]{\")"},
        {"[a]{x", ATTR, "(P \"[a]{x\")"},
        {"[a]{\n\nb}", ATTR, "(P \"[a]{\") (P \"b}\")"},
        {"[a]{x}", 0, "(P \"[a]{x}\")"},
        {"[a]: /u\n\n[a]{x}", ATTR, "(P {A href=\"/u\" attrs=\"x\" \"a\"})"},
    };
    run_cases(cases, std::size(cases));
}

// The block must follow the element with no space, and inner braces are counted, so "{b{c}d}" is
// one block. After "***a***" it belongs to the outer EM. Math, autolinks and wiki links take no
// block, and the braces after them are text.
TEST(InlineExt, AttributeBlocksAfterElements) {
    static const Case cases[] = {
        {"[note](x){.warn}", ATTR, "(P {A href=\"x\" attrs=\".warn\" \"note\"})"},
        {"![i](s){w=1}", ATTR, "(P {IMG href=\"s\" attrs=\"w=1\" \"i\"})"},
        {"*a*{.x} b", ATTR, "(P {EM attrs=\".x\" \"a\"} \" b\")"},
        {"***a***{.x}", ATTR, "(P {EM attrs=\".x\" {STRONG \"a\"}})"},
        {"`c`{.lang}", ATTR, "(P {CODE attrs=\".lang\" code:\"c\"})"},
        {"~a~{k}", ATTR | PARSE_STRIKETHROUGH, "(P {DEL attrs=\"k\" \"a\"})"},
        {"_a_{u}", ATTR | PARSE_UNDERLINE, "(P {U attrs=\"u\" \"a\"})"},
        {"$x${a}", ATTR | PARSE_MATH, "(P {MATH math:\"x\"} \"{a}\")"},
        {"<https://a.example>{a}", ATTR,
         "(P {A href=\"https://a.example\" autolink \"https://a.example\"} \"{a}\")"},
        {"[[Page]]{x}", ATTR | PARSE_WIKILINKS, "(P {WIKILINK target=\"Page\" \"Page\"} \"{x}\")"},
        {"*a*{x", ATTR, "(P {EM \"a\"} \"{x\")"},
        {"*a* {x}", ATTR, "(P {EM \"a\"} \" {x}\")"},
        {"*a*{b{c}d}", ATTR, "(P {EM attrs=\"b{c}d\" \"a\"})"},
        {"*a*{x}", 0, "(P {EM \"a\"} \"{x}\")"},
    };
    run_cases(cases, std::size(cases));
}

// Counting scans that never close must not make the block quadratic, and
// nesting deeper than the cap is not an attribute block.
TEST(InlineExt, UnclosedAndDeepNesting) {
    const int n = 50000;
    for (const char* unit : {"[a]{", ":a[", ":a{"}) {
        std::string doc = repeat(unit, n);
        EXPECT_TRUE(sink_compact(doc, MODULE_PARSE_FLAGS) == "(P \"" + doc + "\")") << unit;
    }
    // The emphasis still pairs although no "{" ever closes. The last unit is added apart from the
    // repeated ones because the compact form has no space after the final item.
    std::string em = sink_compact(repeat("*a*{", n), MODULE_PARSE_FLAGS);
    EXPECT_TRUE(em == "(P " + repeat("{EM \"a\"} \"{\" ", n - 1) + "{EM \"a\"} \"{\")");
    std::string deep32 = "[a]" + std::string(32, '{') + std::string(32, '}');
    // 32 levels is the deepest block accepted. Its outermost pair is the delimiter, so 31 pairs
    // remain in attrs.
    EXPECT_EQ(sink_compact(deep32, ATTR),
              "(P {SPAN attrs=\"" + std::string(31, '{') + std::string(31, '}') + "\" \"a\"})");
    std::string deep33 = "[a]" + std::string(33, '{') + std::string(33, '}');
    // One level more and no span is made at all: brackets and braces come back as a single text.
    EXPECT_EQ(sink_compact(deep33, ATTR), "(P \"" + deep33 + "\")");
}

}  // namespace
