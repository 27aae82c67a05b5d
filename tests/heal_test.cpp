// Heal cases: whole outputs for cut-off inputs, grouped by repair, plus the
// output contract and allocation failure at every allocation.
#include "heal/heal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "parser/dialects.h"
#include "parser/parser.h"
#include "support/capture.h"

namespace {

// One row of a table. The views do not own their bytes, so they should refer to string literals; a
// temporary string would be gone before run_cases reads it.
struct HealCase {
    const char* name;
    std::string_view input;
    std::string_view expected;  // the whole output; "" means no output call
};

void run_cases(const std::vector<HealCase>& cases, uint32_t parse_flags = MODULE_PARSE_FLAGS) {
    for (const HealCase& hc : cases) {
        SCOPED_TRACE(hc.name);
        Capture out;
        int rc = heal_markdown(hc.input.data(), uint32_t(hc.input.size()), capture_output, &out,
                               parse_flags);
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(out.bytes, hc.expected);
        // One call with the whole text, or none when the text is empty.
        EXPECT_EQ(out.calls, hc.expected.empty() ? 0 : 1);
    }
}

TEST(HealTrailingSpace, Cases) {
    run_cases({
        {"one space is nothing", " ", ""},
        {"single trailing space dropped", "a ", "a"},
        {"hard break kept", "a  ", "a  "},
        {"space after a dash is a marker held back", "text\n- ", "text\n"},
    });
}

TEST(HealQuoteNumber, Cases) {
    run_cases({
        {"percentage", "- >50%", "- \\>50%"},
        {"ordered with equals", "10) >= 3", "10) \\>= 3"},
        {"dollar amount", "- > $100", "- \\> $100"},
        {"star and plus bullets", "* >5\n+ >6",
         "* >5\n+ \\>6"},  // "+" starts a new list: the first is final
        {"indented item", "  - >5", "  - \\>5"},
        {"two spaces", "-  >5", "-  >5"},
        {"not a number", "- >x", "- >x"},
        {"tab after gt", "- >\t5", "- >\t5"},
        {"spaces to the end", "- >  ", ""},  // an item with an empty quote, held back
        {"middle line", "para\n- >5\nmore", "para\n- \\>5\nmore"},
        {"the open item only", "1. >5\n2. >6", "1. >5\n2. \\>6"},
        {"inside an open fence", "```\n- >5", "```\n- >5\n```"},
        {"after a closed fence", "```\nx\n```\n- >5", "```\nx\n```\n- \\>5"},
        {"digits without dot", "12 >5", "12 >5"},
    });
}

// The text is cut at the last "<" when a letter or slash follows and no ">" closes it; a space or
// digit means a comparison and stays. In "a <b>c <d" the tag <b> is complete, so only " <d" goes.
// Spaces before the cut are dropped too, but a line feed is kept.
TEST(HealPartialTag, Cases) {
    run_cases({
        {"last lt decides", "a <b>c <d", "a <b>c"},
        {"cut and trim", "Hi <spa", "Hi"},
        {"attribute being typed", "x <y z", "x"},
        {"tag on its own line", "<div>\n<p", "<div>\n"},
        {"tag at the start", "<div", ""},
        {"only spaces before", "   <div", ""},
        {"lone lt", "a <", "a <"},
        {"less than", "x < 3", "x < 3"},
        {"less than digit", "x <3", "x <3"},
        {"closing tag", "a</", "a"},
        {"inside an open fence", "```\n<div", "```\n<div\n```"},
    });
}

TEST(HealSetextGuard, Cases) {
    run_cases({
        {"dash", "text\n-", "text\n"},
        {"two equals", "text\n==", "text\n"},
        {"mixed", "text\n-=", "text\n-="},
        {"full rule", "text\n---", "text\n---"},
        {"after a blank line", "a\n\n-", "a\n\n"},
        {"no previous line", "-", ""},
        {"indented", "text\n -", "text\n"},
    });
}

// An arriving link keeps its text and gets an empty destination, while an arriving image is
// removed whole with the space before it. A "[" that never closes loses just the bracket, which
// happens before the stars are closed: "[**a" becomes "**a" and then "**a**". A backslash keeps a
// bracket from counting as an opener or a closer.
TEST(HealLinks, Cases) {
    run_cases({
        {"destination arriving", "[link](/docs/ins", "[link]()"},
        {"nested brackets", "[[a]](b", "[[a]]()"},
        {"image destination", "a ![alt](x", "a"},
        {"image text", "a ![alt", "a"},
        {"second link arriving", "[a](b)[c](d", "[a](b)[c]()"},
        {"open paren only", "[a](", "[a]()"},
        {"lone bracket after link", "[a](b) and [c", "[a](b) and c"},
        {"bracket after image", "![a](b) [c", "![a](b) c"},
        {"escaped close", "[a\\]", "a\\]"},
        {"escaped open", "\\[a", "\\[a"},
        {"closed", "[a]", "[a]"},
        {"space before paren", "[a] (b", "[a] (b"},
        {"closed later", "[a [b] c", "[a [b] c"},
        {"then strong", "[**a", "**a**"},
        {"bracket alone", "[", ""},
        {"image opener alone", "![", ""},
        {"inside an open fence", "```\n[a](b", "```\n[a](b\n```"},
    });
}

// A destination cannot hold a line feed, so a "(" with a line feed after it
// is not a destination still arriving: the lines after it are kept.
TEST(HealLinks, LaterLinesAreKept) {
    // In the last row the strong text of the later paragraph is still closed, so leaving the link
    // alone does not stop the other repairs.
    run_cases({
        {"link then a line", "[a](b\nc", "[a](b\nc"},
        {"image then a line", "![alt](x\nmore text", "![alt](x\nmore text"},
        {"title on the next line", "[a](/u \"t\nx", "[a](/u \"t\nx"},
        {"later paragraphs", "[a](b\n\nsecond **para", "[a](b\n\nsecond **para**"},
    });
}

TEST(HealStars, Cases) {
    run_cases({
        {"strong", "hello **world", "hello **world**"},
        {"emphasis", "*a", "*a*"},
        {"strong alone", "**a", "**a**"},
        {"strong emphasis", "***a", "***a***"},
        {"half a closer", "**bold*", "**bold**"},
        {"trailing opener", "**a **", "**a** **"},
        {"opener at the end", "a **", "a **"},
        {"opener before line feed", "**\n", "**\n"},
        {"in a code span", "`**a` b", "`**a` b"},
        {"later opener", "a **b** x **d", "a **b** x **d**"},
        {"intraword", "a*b", "a*b"},
        {"digits", "2*3", "2*3"},
        {"between spaces", "a * b", "a * b"},
        {"closer before the line feed", "*a\n", "*a*\n"},  // was "*a\n*": unclosed
        {"single then strong", "*a **b", "*a **b***"},
        {"thematic break", "***", "***"},
        {"pairs as the parser does", "***a**", "***a***"},
        {"across list items", "1. **a\n2. b", "1. **a\n2. b"},  // the first item is final
        {"stars in code do not pair", "`x**y` **z", "`x**y` **z**"},
        {"later emphasis", "a *b* x *d", "a *b* x *d*"},
        {"one star is a marker", "*", ""},
        {"two stars", "**", "**"},
        {"thematic break being typed", "** *\nx", "** *\nx"},
        {"escaped star", "\\*a", "\\*a"},
        {"star in math", "$a *b$", "$a *b$"},
    });
}

TEST(HealUnderscores, Cases) {
    run_cases({
        {"emphasis", "_a", "_a_"},
        {"strong", "__a", "__a__"},
        {"after a word", "x _a", "x _a_"},
        {"closing side", "a_ b", "a_ b"},
        {"half a closer", "__bold_", "__bold__"},
        {"pair intraword", "a__b", "a__b"},
        {"intraword", "a_b", "a_b"},
        {"snake case", "snake_case_name", "snake_case_name"},
        {"complete after a blank line", "_a\n\n", "_a\n\n"},
        {"math excluded", "$x_1$ _b", "$x_1$ _b_"},
        {"destination excluded", "[x](_a) _b", "[x](_a) _b_"},
        {"tag excluded", "<a href=_x> _b", "<a href=_x> _b_"},
        {"single then strong", "_a __b", "_a __b___"},
        {"one underscore", "_", "_"},
        {"two underscores", "__", "__"},
        {"dunder", "call __init__ now", "call __init__ now"},
        {"snake and emphasis", "snake_case and _it", "snake_case and _it_"},
        {"escaped", "\\_a", "\\_a"},
    });
}

TEST(HealCodeSpans, Cases) {
    run_cases({
        {"open span", "`a", "`a`"},
        {"two backticks", "``a", "``a``"},
        {"escaped", "\\`a", "\\`a"},
        {"third backtick", "`a`b`", "`a`b`"},
        {"open span holds its stars", "`code **x", "`code **x`"},
        {"even backslashes", "\\\\`a", "\\\\`a`"},
        // A backtick in a bare link is the link's: the link holds everything
        // after "www." up to a blank, even when no domain comes first.
        {"in a www link", "www.a/`x", "www.a/`x"},
        {"right after www.", "www.`x", "www.`x"},
        {"after punctuation in a www link", "a www.;`x", "a www.;`x"},
        {"after the link", "www.a `x", "www.a `x`"},
    });
}

TEST(HealStrikethrough, Cases) {
    run_cases({
        {"open", "~~a", "~~a~~"},
        {"half a closer", "~~a~", "~~a~~"},
        {"half a closer after space", "~~a ~", "~~a ~~"},
        {"single tilde", "~a", "~a"},
        {"nothing inside", "~~ ~", "~~ ~"},
        {"closed as the parser pairs", "~~a~~b~~", "~~a~~b~~"},
        {"tilde fence", "~~~\nx", "~~~\nx\n~~~"},
    });
}

// Closers go at the end of the open construct's own line and container,
// never after the trailing line breaks (where they would start a new line:
// an empty list item, a line outside the quote, an unclosed span).
TEST(HealLineEnd, ClosersBeforeTrailingBreaks) {
    run_cases({
        {"strong", "Here is **bold\n", "Here is **bold**\n"},
        {"heading being typed", "# h *a", "# h *a*"},
        {"finished heading", "# h *a\n", "# h *a\n"},
        {"block quote", "> q *a\n", "> q *a*\n"},
        {"code span", "Use `x\n", "Use `x`\n"},
        {"strikethrough", "~~a\n", "~~a~~\n"},
        {"blank line ends the block", "_a **b\n\n", "_a **b\n\n"},
        {"carriage returns", "**b\r\n", "**b**\r\n"},
        {"display math over lines", "$$\nx\n", "$$\nx\n$$\n"},
        {"fence still last", "```\ncode\n", "```\ncode\n```"},
        {"only breaks", "\n\n", "\n\n"},
        {"opener before break", "**\n", "**\n"},
    });
}

TEST(HealLineEnd, LongBreakRun) {
    // Blank lines end the paragraph: the text is complete and stays as it is.
    std::string input = "**b" + std::string(100, '\n');
    Capture out;
    ASSERT_EQ(heal_markdown(input.data(), uint32_t(input.size()), capture_output, &out,
                            MODULE_PARSE_FLAGS),
              0);
    EXPECT_EQ(out.bytes, input);
}

// YAML front matter is data: nothing in it is repaired, and the text after
// it is healed as a document of its own.
TEST(HealFrontMatter, Cases) {
    // Front matter starts only when the first line is three dashes, with a small indent allowed
    // and no text after them. Until its closing line is complete the whole input counts as data,
    // so even the open tag in "[x <y" stays. After the closing line the usual repairs apply, and
    // the tag cut works there too.
    run_cases({
        {"closed, unchanged", "---\nb: *a\n---\n", "---\nb: *a\n---\n"},
        {"still open", "---\nb: *a [x <y", "---\nb: *a [x <y"},
        {"closer being typed", "---\nb: *a\n--", "---\nb: *a\n--"},
        {"text after it healed", "---\nb: *a\n---\nsome **bold", "---\nb: *a\n---\nsome **bold**"},
        {"tag after it cut", "---\nt: x\n---\n<div", "---\nt: x\n---\n"},
        {"indented opener", "  ---\nb: `x\n", "  ---\nb: `x\n"},
        {"not at the start", "a\n---\nb: *a", "a\n---\nb: *a*"},
        {"two dashes are no opener", "--\n*a", "--\n*a*"},
        {"opener with text after it", "--- x\n*a", "--- x\n*a*"},
    });
}

TEST(HealMath, Cases) {
    run_cases({
        {"display", "$$a", "$$a$$"},
        {"display over lines", "$$\nx", "$$\nx\n$$"},
        {"ends with line feed", "$$x\n", "$$x$$\n"},  // closes on its own line
        {"inline not closed", "$a", "$a"},
        {"opener at the end", "a $$", "a $$"},
        {"opener alone", "$$", "$$"},
    });
}

TEST(HealFences, Cases) {
    run_cases({
        {"open fence", "```\ncode", "```\ncode\n```"},
        {"ends with line feed", "```js\ncode\n", "```js\ncode\n```"},
        {"longer opener", "````\nx", "````\nx\n````"},
        {"only the fence is closed", "```\ncode **x", "```\ncode **x\n```"},
        {"blocks closers before it", "a **b\n\n```\ncode", "a **b\n\n```\ncode\n```"},
        {"escaped marker opens nothing", "\\```\ncode", "\\```\ncode"},
        {"closed fence", "```\nx\n```\n**a", "```\nx\n```\n**a**"},
    });
}

// Text before the last open block is final: it comes back byte for byte,
// whatever it holds, and a complete document is not changed at all.
TEST(HealFinishedText, Cases) {
    run_cases({
        {"definition after a code span", "[x] and `*`\n\n[x]: /u\n", "[x] and `*`\n\n[x]: /u\n"},
        {"finished paragraph", "a *b\n\nc **d", "a *b\n\nc **d**"},
        {"finished list item", "- a *b\n- c", "- a *b\n- c"},
        {"finished heading", "# a *b\ntext", "# a *b\ntext"},
        {"finished fence", "```\na *b\n```\n", "```\na *b\n```\n"},
        {"complete document", "a `b\n\n- c _d\n\n", "a `b\n\n- c _d\n\n"},
        {"escape only in the open block", "- >5\n\ntext", "- >5\n\ntext"},
    });
}

// Code spans, autolinks, raw HTML and link destinations hold no markup:
// nothing in them is counted, closed or removed.
TEST(HealVerbatim, Cases) {
    run_cases({
        {"strikethrough in a span", "`~~` then `r", "`~~` then `r`"},
        {"star in a span", "`*` and `r", "`*` and `r`"},
        {"CDATA in a span", "A `<![CDATA[x` b", "A `<![CDATA[x` b"},
        {"bracket in a span", "A `[` b", "A `[` b"},
        {"bracket in an info string", "```[\n```\n", "```[\n```\n"},
        {"tag in an open span", "a `<b", "a `<b`"},
        {"star in an autolink", "<https://a.b/*x> *c", "<https://a.b/*x> *c*"},
        {"star in a tag", "<a title=\"*\"> *c", "<a title=\"*\"> *c*"},
        {"underscore in a destination", "[a](b_c) _d", "[a](b_c) _d_"},
        {"longer span", "``a ` b", "``a ` b``"},
        {"span ending in a backtick", "``a`", "``a` ``"},
        {"nothing in the span yet", "**a `", "**a** `"},
        {"definitions", "[x]: /a_b\n[`__y`]: /c_d", "[x]: /a_b\n[`__y`]: /c_d"},
        {"text after definitions", "[x]: /a_b\n*c", "[x]: /a_b\n*c*"},
    });
}

// A fence is closed as its opener demands: its byte, its length, inside the
// opener's containers; backticks that open no fence are no fence.
TEST(HealFences, AsTheOpenerDemands) {
    run_cases({
        {"inline backticks", "a ```z", "a ```z```"},
        {"in a list item", "1. ```js\n   x", "1. ```js\n   x\n   ```"},
        {"in a quote", "> ```js\n> x", "> ```js\n> x\n> ```"},
        {"in an item in a quote", "> - ```\n>   x", "> - ```\n>   x\n>   ```"},
        {"indented code", "    ```\n    x", "    ```\n    x"},
        {"tilde fence", "~~~\na *b", "~~~\na *b\n~~~"},
        {"shorter run inside", "````\n```\na *b", "````\n```\na *b\n````"},
        {"indented code then text", "    ```\na *b", "    ```\na *b*"},
        {"closed by the parser's rule", "~~~~\nx\n~~~~~\na *b", "~~~~\nx\n~~~~~\na *b*"},
    });
}

// A list marker with no content yet is held back: no empty item, no "**",
// no invisible character.
TEST(HealMarkerLine, Cases) {
    run_cases({
        {"nested marker", "- a\n  * ", "- a\n"},
        {"sibling marker", "- a\n- ", "- a\n"},
        {"ordered marker", "1. a\n2.", "1. a\n"},
        {"marker in a quote", "> a\n> - ", "> a\n"},
        {"two markers", "- - ", ""},
        {"thematic break kept", "a\n\n* * *", "a\n\n* * *"},
        {"marker with content", "- a\n- b *c", "- a\n- b *c*"},
        {"in a fence", "```\n- ", "```\n-\n```"},
    });
}

// Only the constructs of the dialect are closed.
TEST(HealDialect, Cases) {
    run_cases(
        {
            {"no strikethrough", "a ~~gone", "a ~~gone"},
            {"no math", "$$x", "$$x"},
            {"emphasis", "a *b", "a *b*"},
            {"no front matter", "---\na: *b", "---\na: *b*"},
        },
        0);
    run_cases(
        {
            {"strikethrough", "a ~~gone", "a ~~gone~~"},
            {"no math", "$$x", "$$x"},
        },
        DIALECT_GFM_FLAGS);
    run_cases(
        {
            {"math", "$$x", "$$x$$"},
            {"front matter", "---\na: *b", "---\na: *b"},
        },
        MODULE_PARSE_FLAGS);
}

// Healing healed text changes nothing.
TEST(HealIdempotent, Cases) {
    run_cases({
        {"brackets", "[a [b", "a b"},
        {"image after a bracket", "[a ![b", "a"},
        {"tags", "a <b <c", "a"},
        {"marker after a cut tag", "- a\n- <b", "- a\n"},
        // A closer goes after a bare link's backtick, not between "www." and
        // it, where it would change the link's domain; after "www._" the
        // backtick opens a code span, as the parser reads it.
        {"closer after a www link", " _www.`   _", " _www.`_   _"},
        {"closer after a www link, again", " _www.`_   _", " _www.`_   _"},
        {"no domain of its own", " _www._`   _", " _www._`   _`"},
    });
}

// Closers nest: the innermost open span is closed first.
TEST(HealOrder, ClosersNest) {
    run_cases({
        {"strong then emphasis", "**bold _it", "**bold _it_**"},
        {"strike then emphasis", "a ~~b *c", "a ~~b *c*~~"},
        {"everything", "***a __b _c `d ~~e", "***a __b _c `d ~~e`___***"},
        {"display math", "***a $$f", "***a $$f$$***"},
    });
}

TEST(HealEntry, EmptyInputMakesNoCall) {
    Capture out;
    EXPECT_EQ(heal_markdown("", 0, capture_output, &out, MODULE_PARSE_FLAGS), 0);
    EXPECT_EQ(out.calls, 0);
}

TEST(HealEntry, InputBytesAreOnlyTheGivenSize) {
    // The size bounds the text: bytes after it are never read or healed.
    const char text[] = "**a**b";
    Capture out;
    EXPECT_EQ(heal_markdown(text, 3, capture_output, &out, MODULE_PARSE_FLAGS), 0);
    EXPECT_EQ(out.bytes, "**a**");
}

// Counts blocks and fails the allocation whose index equals fail_at.
struct TestHeap {
    int events = 0;  // allocate and reallocate calls so far
    // An event index is never negative, so -1 means that no allocation fails.
    int fail_at = -1;
    int live = 0;  // blocks not yet released
    // Requested sizes in order, refused requests included.
    std::vector<size_t> sizes;
};

// The index is compared before it is raised, so the first request is number 0. A refused request
// leaves live unchanged, since there is no block to release.
void* test_allocate(size_t size, void* ctx) {
    TestHeap* h = static_cast<TestHeap*>(ctx);
    h->sizes.push_back(size);
    if (h->events++ == h->fail_at) return nullptr;
    h->live++;
    return malloc(size);
}

// Shares the event count with test_allocate, so fail_at can name either kind of request. A refusal
// leaves the old block valid and still counted in live, so heal has to release it.
void* test_reallocate(void* block, size_t size, void* ctx) {
    TestHeap* h = static_cast<TestHeap*>(ctx);
    h->sizes.push_back(size);
    if (h->events++ == h->fail_at) return nullptr;
    return realloc(block, size);
}

// Each call lowers live, so a balanced run needs exactly one release for each block handed out.
void test_release(void* block, void* ctx) {
    static_cast<TestHeap*>(ctx)->live--;
    free(block);
}

// Inputs that allocate the first block and grow it: for closers beyond its
// slack, for the final text put back before the tail, for a backslash.
std::vector<std::string> growth_inputs() {
    std::string finished;
    for (int i = 0; i < 40; i++) finished += "para\n\n";
    return {"**a", std::string(70, '`') + "\ncode",  // a closing fence longer than the slack
            finished + "**a _b", "- >5\n**a", "---\nk: v\n---\n" + finished + "**a"};
}

TEST(HealEntry, EveryAllocationFailureGivesMinusOneAndNoOutput) {
    for (const std::string& input : growth_inputs()) {
        SCOPED_TRACE(input.substr(input.size() > 12 ? input.size() - 12 : 0));
        TestHeap ok;
        HealAllocator alloc = {test_allocate, test_reallocate, test_release, &ok};
        Capture expected;
        ASSERT_EQ(heal_markdown_with(input.data(), uint32_t(input.size()), capture_output,
                                     &expected, MODULE_PARSE_FLAGS, &alloc),
                  0);
        ASSERT_EQ(ok.live, 0);
        ASSERT_GE(ok.events, 1);
        for (int fail = 0; fail < ok.events; fail++) {
            TestHeap h;
            h.fail_at = fail;
            HealAllocator a = {test_allocate, test_reallocate, test_release, &h};
            Capture out;
            EXPECT_EQ(heal_markdown_with(input.data(), uint32_t(input.size()), capture_output, &out,
                                         MODULE_PARSE_FLAGS, &a),
                      -1)
                << "allocation " << fail;
            EXPECT_EQ(out.calls, 0);
            EXPECT_EQ(h.live, 0) << "leaked after failing allocation " << fail;
        }
    }
}

TEST(HealEntry, GrowthFollowsTheBufferRule) {
    // The first block (size + 64) cannot take the closing fence of 70
    // backticks and its line feed: it grows to capacity + capacity / 2 + 64 + 71.
    std::string input = std::string(70, '`') + "\ncode";
    TestHeap h;
    HealAllocator a = {test_allocate, test_reallocate, test_release, &h};
    Capture out;
    ASSERT_EQ(heal_markdown_with(input.data(), uint32_t(input.size()), capture_output, &out,
                                 MODULE_PARSE_FLAGS, &a),
              0);
    size_t cap = input.size() + 64;
    ASSERT_GE(h.sizes.size(), 2u);
    EXPECT_EQ(h.sizes.front(), cap);
    EXPECT_EQ(h.sizes.back(), cap + cap / 2 + 64 + 71);
    EXPECT_EQ(out.bytes, input + "\n" + std::string(70, '`'));
}

}  // namespace
