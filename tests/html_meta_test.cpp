// HTML renderer with HTML_META: code-block records, their byte offsets in the
// output and the trailer after the NUL byte.
#include <gtest/gtest.h>

#include "html_harness.h"

namespace {

// Shared detail for block kinds that carry no fields, so an event can pass a valid pointer without
// a local of its own.
const EmptyDetail ZERO = {};

// Splits rendered output at its NUL: {html, trailer}.
std::pair<std::string, std::string> split(const std::string& out) {
    // The first NUL is the border between HTML and trailer; a trailer that is present but empty
    // comes back as "", since nul + 1 may equal the size.
    size_t nul = out.find('\0');
    // The marker text keeps a missing trailer distinct from an empty one, so a comparison against
    // real JSON fails with a readable message.
    if (nul == std::string::npos) return {out, "<no trailer>"};
    return {out.substr(0, nul), out.substr(nul + 1)};
}

TEST(HtmlMeta, FencedBlockWithEverything) {
    HtmlDriver d(HTML_META);
    static const uint32_t lines[] = {2, 3};
    CodeDetail c = {};
    c.language = d.attr("js");
    c.filename = d.attr("a.js");
    c.highlights = lines;
    c.highlight_count = 2;
    d.enter(BLOCK_DOC)
        .enter(BLOCK_CODE, &c)
        .line("x<1", TEXT_CODE)
        .leave(BLOCK_CODE, &c)
        .leave(BLOCK_DOC);
    auto [html, trailer] = split(d.finish());
    EXPECT_EQ(html, "<pre><code class=\"language-js\">x&lt;1\n</code></pre>\n");
    // The offsets cover just the escaped code body: `<pre>` is 5 bytes and the code tag 26, so s
    // is 31, and `x&lt;1\n` adds 7, so e is 38. They count output bytes after escaping, not source
    // bytes.
    EXPECT_EQ(trailer, "[{\"s\":31,\"e\":38,\"l\":\"js\",\"f\":\"a.js\",\"h\":[2,3]}]");
    EXPECT_EQ(html.substr(31, 38 - 31), "x&lt;1\n");
}

TEST(HtmlMeta, NoCodeBlocksAndIndentedBlocks) {
    HtmlDriver none(HTML_META);
    none.enter(BLOCK_DOC).enter(BLOCK_P, &ZERO).text("a").leave(BLOCK_P, &ZERO).leave(BLOCK_DOC);
    // The explicit length is needed because a plain C string would stop at the NUL: 9 bytes of
    // HTML, the NUL and 2 bytes of `[]` make 12. A document without code still gets an empty
    // array.
    EXPECT_EQ(none.finish(), std::string("<p>a</p>\n\0[]", 12));

    HtmlDriver indented(HTML_META);
    CodeDetail zero = {};
    indented.enter(BLOCK_CODE, &zero).line("y", TEXT_CODE).leave(BLOCK_CODE, &zero);
    // `<pre><code>` is 11 bytes and `y\n` is 2, hence 11 to 13. Language, filename and highlights
    // are absent from the detail, so their keys are left out rather than written empty.
    EXPECT_EQ(split(indented.finish()).second, "[{\"s\":11,\"e\":13}]");
}

// Puts a document head, an escaped paragraph and a component tag before or between two code
// blocks, so that any byte left out of the position count shifts an offset.
TEST(HtmlMeta, OffsetsTrackEveryByteBefore) {
    HtmlDriver d(HTML_META | HTML_FULL_DOCUMENT);
    CodeDetail a = {}, b = {};
    b.language = d.attr("py");
    ComponentDetail comp = {};
    comp.name = d.attr("box");
    comp.label = d.raw("L");
    comp.label_size = 1;
    d.enter(BLOCK_DOC).enter(BLOCK_CODE, &a).line("1", TEXT_CODE).leave(BLOCK_CODE, &a);
    d.enter(BLOCK_P, &ZERO).text("between & more").leave(BLOCK_P, &ZERO);
    d.enter(BLOCK_COMPONENT, &comp)
        .enter(BLOCK_CODE, &b)
        .line("2", TEXT_CODE)
        .leave(BLOCK_CODE, &b);
    d.leave(BLOCK_COMPONENT, &comp).leave(BLOCK_DOC);
    auto [html, trailer] = split(d.finish());
    // Recompute the expected offsets from the HTML itself.
    size_t s1 = html.find("<pre><code>") + 11, e1 = html.find("</code></pre>");
    // 31 is the length of the opening tags with `language-py`. The search for the closing tag
    // starts at s2, since a search from the top would find the end of the first block again.
    size_t s2 = html.find("<pre><code class=\"language-py\">") + 31,
           e2 = html.find("</code></pre>", s2);
    EXPECT_GT(s1, 100u);  // the head came first
    EXPECT_EQ(html.substr(s2, e2 - s2), "2\n");
    EXPECT_NE(html.find("<box title=\"L\">\n<pre>"), std::string::npos);
    EXPECT_EQ(trailer, "[{\"s\":" + std::to_string(s1) + ",\"e\":" + std::to_string(e1) +
                           "},{\"s\":" + std::to_string(s2) + ",\"e\":" + std::to_string(e2) +
                           ",\"l\":\"py\"}]");
}

// The trailer cuts a long language and applies JSON escapes, while the class attribute in the HTML
// keeps the full name.
TEST(HtmlMeta, CutAndEscapedNames) {
    HtmlDriver d(HTML_META);
    CodeDetail c = {};
    c.language = d.attr(std::string(70, 'l'));
    c.filename = d.attr("a\"b\\c\td\x01\x7F\xC3\xA9&amp;.txt");
    d.enter(BLOCK_CODE, &c).leave(BLOCK_CODE, &c);
    std::string trailer = split(d.finish()).second;
    // The opening tags take 27 bytes up to the language, 70 for it and 2 for the closing quote and
    // bracket: 99. With no code text, s equals e. The language is cut to 63 bytes. Quote,
    // backslash, tab and 0x01 are escaped, while 0x7F, the UTF-8 bytes and the undecoded entity
    // pass as they are.
    EXPECT_EQ(trailer, "[{\"s\":" + std::to_string(27 + 70 + 2) + ",\"e\":" +
                           std::to_string(27 + 70 + 2) + ",\"l\":\"" + std::string(63, 'l') +
                           "\",\"f\":\"a\\\"b\\\\c\\td\\u0001\x7F\xC3\xA9&amp;.txt\"}]");
}

TEST(HtmlMeta, FailedParseWritesNoTrailerAndFreesTheOpenRecord) {
    HtmlDriver d(HTML_META);
    static const uint32_t lines[] = {1};
    CodeDetail c = {};
    c.highlights = lines;
    c.highlight_count = 1;
    // One block is closed and the next left open, so at the failure there is a finished record and
    // an unfinished one, both made from a detail with highlights.
    d.enter(BLOCK_CODE, &c).leave(BLOCK_CODE, &c).enter(BLOCK_CODE, &c).text("x", TEXT_CODE);
    EXPECT_EQ(d.finish(-1), "<pre><code></code></pre>\n<pre><code>x");
    EXPECT_EQ(d.state.records.items, nullptr);  // freed (ASan checks the highlight copies)
}

TEST(HtmlMeta, ManyBlocksGrowTheRecordArray) {
    HtmlDriver d(HTML_META);
    CodeDetail c = {};
    std::string expected_trailer = "[";
    for (int i = 0; i < 50; i++) {
        // The position is read before the block opens, so adding the 11 bytes of `<pre><code>`
        // predicts where its text will start.
        uint32_t start = d.state.out.position + 11;
        d.enter(BLOCK_CODE, &c).line(std::to_string(i), TEXT_CODE).leave(BLOCK_CODE, &c);
        // The digits plus the newline that line() adds. Block 0 spans 11 to 13; 14 bytes of
        // closing tags and 11 of opening tags then put the start of block 1 at 38.
        uint32_t end = start + uint32_t(std::to_string(i).size()) + 1;
        if (i) expected_trailer += ",";
        expected_trailer +=
            "{\"s\":" + std::to_string(start) + ",\"e\":" + std::to_string(end) + "}";
    }
    EXPECT_EQ(split(d.finish()).second, expected_trailer + "]");
}

TEST(HtmlMeta, WithoutTheFlagNoRecordsAndNoTrailer) {
    HtmlDriver d;
    CodeDetail c = {};
    d.enter(BLOCK_CODE, &c).leave(BLOCK_CODE, &c);
    // Checked before finish, so a null here means that no record was stored while the block was
    // open or closed, not that it was freed later.
    EXPECT_EQ(d.state.records.items, nullptr);
    EXPECT_EQ(d.finish(), "<pre><code></code></pre>\n");
}

}  // namespace
