// HTML renderer: block components with their pending opening tag, props
// from the component's own front matter, and their interplay with blocks.
#include <gtest/gtest.h>

#include "html_harness.h"

namespace {

// Feeds the HTML renderer hand-made component events and compares the output byte for byte. Each
// test builds a detail with component(), enters BLOCK_COMPONENT through an HtmlDriver, optionally
// sends YAML with front_matter(), then leaves the block and reads the result from finish(). The
// opening tag is held back after the enter call, because front matter arriving directly afterwards
// still adds attributes to it. The tests therefore depend on call order: front matter has to come
// before the component's first other block to count as props.
const EmptyDetail ZERO = {};

// A component detail over strings owned by the driver.
ComponentDetail component(HtmlDriver& d, const std::string& name, const std::string& label = "",
                          const std::string& attrs = "") {
    // Zeroing first leaves any field not set below at null or 0. The strings go into the driver's
    // deques, where later additions don't move existing elements, so the pointers in the returned
    // copy stay valid until the driver is destroyed.
    ComponentDetail c = {};
    c.name = d.attr(name);
    c.label = d.raw(label);
    c.label_size = unsigned(label.size());
    c.attrs = d.raw(attrs);
    c.attrs_size = unsigned(attrs.size());
    return c;
}

// Front matter as the parser reports it: one text per line, then "\n".
void front_matter(HtmlDriver& d, const std::vector<std::string>& lines) {
    // The YAML travels as ordinary text between the enter and leave calls, and the leave call
    // marks it complete, so props can't be read before then.
    d.enter(BLOCK_FRONTMATTER, &ZERO);
    for (const std::string& l : lines) d.line(l);
    d.leave(BLOCK_FRONTMATTER, &ZERO);
}

TEST(HtmlComponents, LabelAttributesAndProps) {
    HtmlDriver d;
    ComponentDetail c = component(d, "note", "Hi", ".x");
    d.enter(BLOCK_COMPONENT, &c);
    front_matter(d, {"a: 1"});
    d.enter(BLOCK_P, &ZERO).text("body").leave(BLOCK_P, &ZERO).leave(BLOCK_COMPONENT, &c);
    EXPECT_EQ(d.finish(), "<note title=\"Hi\" class=\"x\" a=\"1\">\n<p>body</p>\n</note>\n");
}

TEST(HtmlComponents, TagWaitsForTheFirstBlock) {
    HtmlDriver d;
    // Covers each attribute form: "#k" becomes id="k", "n=1" gains quotes, ":on=x" loses its colon
    // and "flag" stays bare. The label comes first, as an escaped title.
    ComponentDetail c = component(d, "card", "a \"b\" <c>", "#k n=1 :on=x flag");
    d.enter(BLOCK_COMPONENT, &c);
    EXPECT_EQ(d.capture.bytes, "");
    EXPECT_EQ(d.state.out.used, 0u);  // nothing written yet, not even buffered
    d.enter(BLOCK_HR, &ZERO).leave(BLOCK_HR, &ZERO).leave(BLOCK_COMPONENT, &c);
    EXPECT_EQ(d.finish(),
              "<card title=\"a &quot;b&quot; &lt;c&gt;\" id=\"k\" n=\"1\" on=\"x\" "
              "flag>\n<hr>\n</card>\n");
}

TEST(HtmlComponents, EmptyAndNested) {
    HtmlDriver d;
    ComponentDetail outer = component(d, "outer"), inner = component(d, "inner", "", ".i");
    ComponentDetail empty = component(d, "note");
    // Two tags are pending in turn here: entering inner has to write outer's tag first, and
    // leaving inner has to write its own, since no block inside did so.
    d.enter(BLOCK_COMPONENT, &outer).enter(BLOCK_COMPONENT, &inner);
    d.leave(BLOCK_COMPONENT, &inner).leave(BLOCK_COMPONENT, &outer);
    d.enter(BLOCK_COMPONENT, &empty).leave(BLOCK_COMPONENT, &empty);
    EXPECT_EQ(d.finish(), "<outer>\n<inner class=\"i\">\n</inner>\n</outer>\n<note>\n</note>\n");
    // Each leave has to undo its enter, or later blocks would be treated as still inside a
    // component.
    EXPECT_EQ(d.state.component_depth, 0);
}

TEST(HtmlComponents, PropsFlushedAtFrontMatterEndWithoutFurtherBlocks) {
    HtmlDriver d;
    ComponentDetail c = component(d, "c");
    d.enter(BLOCK_COMPONENT, &c);
    front_matter(d, {"k: v"});
    // Read before finish(), so the output may be in the capture, in the renderer's buffer or split
    // between them; joining both makes the check independent of when flushing happens.
    EXPECT_EQ(d.capture.bytes + std::string(d.state.out.buffer, d.state.out.used), "<c k=\"v\">\n");
    d.leave(BLOCK_COMPONENT, &c);
    EXPECT_EQ(d.finish(), "<c k=\"v\">\n</c>\n");
}

TEST(HtmlComponents, PropsYamlShapes) {
    struct Row {
        const char* name;
        std::vector<std::string> yaml;
        const char* attrs;
    };
    const std::string long_key(300, 'k');
    // Each row gives YAML lines and the attribute text expected after "<x". Skipping and stopping
    // differ: a nested value loses only its own pair, so "b: 2" after "map:" survives, whereas a
    // syntax error or a complex key ends the reading, so "c: 3" is lost although "a: 1" stays.
    const std::vector<Row> rows = {
        {"scalars escaped, quoting ignored",
         {"a: \"q<\"", "'b': x & y"},
         " a=\"q&lt;\" b=\"x &amp; y\""},
        {"nested values skipped",
         {"a: 1", "list: [1, [2, 3]]", "map:", "  x: {y: z}", "b: 2"},
         " a=\"1\" b=\"2\""},
        {"alias passed over", {"x: &anc v", "y: *anc", "z: w"}, " x=\"v\" z=\"w\""},
        {"empty value kept", {"e: ''", "f:"}, " e=\"\" f=\"\""},
        {"key cut to 255 bytes", {long_key + ": 1"}, nullptr},
        {"not a mapping", {"- a", "- b"}, ""},
        {"scalar document", {"just text"}, ""},
        {"error keeps earlier pairs", {"a: 1", "b: [", "c: 3"}, " a=\"1\""},
        {"complex key ends the pairs", {"a: 1", "? [x]", ": 2", "c: 3"}, " a=\"1\""},
    };
    for (const Row& r : rows) {
        HtmlDriver d;
        ComponentDetail c = component(d, "x");
        d.enter(BLOCK_COMPONENT, &c);
        front_matter(d, r.yaml);
        d.leave(BLOCK_COMPONENT, &c);
        // A null attrs marks the long-key row, whose expectation is computed: 300 bytes of "k" go
        // in and 255 come out, with the value intact.
        std::string attrs = r.attrs ? r.attrs : " " + std::string(255, 'k') + "=\"1\"";
        EXPECT_EQ(d.finish(), "<x" + attrs + ">\n</x>\n") << r.name;
    }
}

TEST(HtmlComponents, LaterFrontMatterIsNotProps) {
    HtmlDriver d;
    ComponentDetail c = component(d, "x");
    d.enter(BLOCK_COMPONENT, &c).enter(BLOCK_P, &ZERO).text("p").leave(BLOCK_P, &ZERO);
    // The paragraph has already forced the tag out, so this YAML can't become attributes, and its
    // text mustn't show up in the body either.
    front_matter(d, {"a: 1"});
    d.leave(BLOCK_COMPONENT, &c);
    EXPECT_EQ(d.finish(), "<x>\n<p>p</p>\n</x>\n");
}

TEST(HtmlComponents, LongTagSpansSeveralBufferFills) {
    HtmlDriver d;
    std::string value(10000, 'v');
    // A 5000-byte label and a 10000-byte value must come out whole and in order, with nothing lost
    // or repeated where the output is flushed.
    ComponentDetail c = component(d, "big", std::string(5000, 'l'), "k=" + value);
    d.enter(BLOCK_COMPONENT, &c).leave(BLOCK_COMPONENT, &c);
    EXPECT_EQ(d.finish(),
              "<big title=\"" + std::string(5000, 'l') + "\" k=\"" + value + "\">\n</big>\n");
}

TEST(HtmlComponents, TemplatesInsideAComponent) {
    HtmlDriver d;
    ComponentDetail c = component(d, "tabs");
    TemplateDetail a = {d.attr("one")}, b = {d.attr("two")};
    d.enter(BLOCK_COMPONENT, &c);
    d.enter(BLOCK_TEMPLATE, &a)
        .enter(BLOCK_P, &ZERO)
        .text("1")
        .leave(BLOCK_P, &ZERO)
        .leave(BLOCK_TEMPLATE, &a);
    // An empty template still gets both its tags, each on its own line.
    d.enter(BLOCK_TEMPLATE, &b).leave(BLOCK_TEMPLATE, &b);
    d.leave(BLOCK_COMPONENT, &c);
    EXPECT_EQ(d.finish(),
              "<tabs>\n<template name=\"one\">\n<p>1</p>\n</template>\n<template name=\"two\">\n"
              "</template>\n</tabs>\n");
}

TEST(HtmlComponents, NameCannotBreakOutOfTheTag) {
    // The parser only reports letters, digits and '-'; a hand-built name
    // with markup stays inside its tag.
    HtmlDriver d;
    ComponentDetail c = component(d, "x\"><i");
    d.enter(BLOCK_COMPONENT, &c).leave(BLOCK_COMPONENT, &c);
    // The name is written twice, so the closing tag needs the same escaping as the opening one.
    EXPECT_EQ(d.finish(), "<x&quot;&gt;&lt;i>\n</x&quot;&gt;&lt;i>\n");
}

TEST(HtmlComponents, TagLostToAFailedGrowthOnlyDropsTheOpeningTag) {
    HtmlDriver d;
    ComponentDetail c = component(d, "x", "L");
    d.enter(BLOCK_COMPONENT, &c);
    d.state.tag.size = 0;  // as if the buffer could not grow
    front_matter(d, {"a: 1"});
    // Both flags have to clear even though there was no tag to write; otherwise the following
    // paragraph would still find a tag pending. The closing tag is written regardless, hence the
    // lone "</x>" below.
    EXPECT_EQ(d.state.tag_pending, 0);
    EXPECT_EQ(d.state.props_pending, 0);
    d.enter(BLOCK_P, &ZERO).text("p").leave(BLOCK_P, &ZERO).leave(BLOCK_COMPONENT, &c);
    EXPECT_EQ(d.finish(), "<p>p</p>\n</x>\n");
}

}  // namespace
