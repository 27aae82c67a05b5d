// HTML renderer, full-document mode: the head from the front matter's title
// and description, its place before the first block, and the closing tags.
#include <gtest/gtest.h>

#include "html_harness.h"

namespace {

const EmptyDetail ZERO = {};

// Builds the expected text up to the first block. The title element is there even for an empty
// title, while a null description leaves its meta line out. Both strings go in as given, so
// callers must pass them already escaped.
std::string head(const std::string& title, const char* description = nullptr) {
    std::string h =
        "<!DOCTYPE html>\n<html>\n<head>\n<title>" + title +
        "</title>\n<meta name=\"generator\" content=\"vorn\">\n<meta charset=\"UTF-8\">\n";
    if (description)
        h += std::string("<meta name=\"description\" content=\"") + description + "\">\n";
    return h + "</head>\n<body>\n";
}
const char TAIL[] = "</body>\n</html>\n";

// Each line goes out as two text calls, the content and then a newline, so the YAML reaches the
// renderer in pieces and not as one buffer.
void front_matter(HtmlDriver& d, const std::vector<std::string>& lines) {
    d.enter(BLOCK_FRONTMATTER, &ZERO);
    for (const std::string& l : lines) d.line(l);
    d.leave(BLOCK_FRONTMATTER, &ZERO);
}

// A document of front matter lines and one heading "Hi".
std::string render_doc(const std::vector<std::string>& yaml, uint32_t flags = HTML_FULL_DOCUMENT) {
    static const HeadingDetail h1 = {1, nullptr, 0};
    HtmlDriver d(flags);
    d.enter(BLOCK_DOC);
    // With no lines the block is not opened at all, which is a different input from an opened but
    // empty front matter.
    if (!yaml.empty()) front_matter(d, yaml);
    d.enter(BLOCK_H, &h1).text("Hi").leave(BLOCK_H, &h1).leave(BLOCK_DOC);
    return d.finish();
}

TEST(HtmlDocument, TitleAndDescriptionEscaped) {
    EXPECT_EQ(render_doc({"title: Hello & bye", "description: A <b>"}),
              "<!DOCTYPE html>\n<html>\n<head>\n<title>Hello &amp; bye</title>\n"
              "<meta name=\"generator\" content=\"vorn\">\n<meta charset=\"UTF-8\">\n"
              "<meta name=\"description\" content=\"A &lt;b&gt;\">\n</head>\n<body>\n<h1>Hi</h1>\n"
              "</body>\n</html>\n");
}

TEST(HtmlDocument, KeySelection) {
    struct Row {
        const char* name;
        std::vector<std::string> yaml;
        const char* title;
        const char* description;
    };
    // An empty title still expects a title element, and a null description expects no meta line.
    // In the mapping row the nested value under title is passed over whole, so the description key
    // after it is still found.
    const std::vector<Row> rows = {
        {"no front matter", {}, "", nullptr},
        {"nested value then the real one", {"title: [a, b]", "title: X"}, "X", nullptr},
        {"mapping value skipped", {"title:", "  a: {b: c}", "description: d"}, "", "d"},
        {"last wins", {"title: A", "title: B"}, "B", nullptr},
        {"case matters", {"Title: X"}, "", nullptr},
        {"empty scalar gives none", {"title: ''", "description: \"\""}, "", nullptr},
        {"quoted key", {"\"title\": Q"}, "Q", nullptr},
        {"other keys ignored", {"titles: no", "author: me", "title: yes"}, "yes", nullptr},
        {"alias value passed over", {"a: &t T", "title: *t"}, "", nullptr},
        {"sequence document", {"- title", "- x"}, "", nullptr},
        {"malformed before any key", {"title: [unclosed"}, "", nullptr},
        {"malformed after a key", {"title: ok", "description: [x"}, "ok", nullptr},
        {"nul escape ends the value", {"title: \"a\\0b\""}, "a", nullptr},
        {"multi-line scalar", {"description: >", "  one", "  two"}, "", "one two\n"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(render_doc(r.yaml), head(r.title, r.description) + "<h1>Hi</h1>\n" + TAIL)
            << r.name;
}

// The head normally goes out before the first block. Here no such block comes, with or without
// front matter, and the head must still appear exactly once, ahead of the closing tags.
TEST(HtmlDocument, HeadPlacement) {
    HtmlDriver empty(HTML_FULL_DOCUMENT);
    empty.enter(BLOCK_DOC).leave(BLOCK_DOC);
    EXPECT_EQ(empty.finish(), head("") + TAIL);

    HtmlDriver only_fm(HTML_FULL_DOCUMENT);
    only_fm.enter(BLOCK_DOC);
    front_matter(only_fm, {"title: T"});
    only_fm.leave(BLOCK_DOC);
    EXPECT_EQ(only_fm.finish(), head("T") + TAIL);
}

TEST(HtmlDocument, WithoutTheFlagFrontMatterVanishes) {
    EXPECT_EQ(render_doc({"title: T"}, 0), "<h1>Hi</h1>\n");
}

// Front matter opening a component turns into attributes on its tag, so title becomes
// title="Props" there while the document's own title stays empty.
TEST(HtmlDocument, ComponentFrontMatterNeverReachesTheHead) {
    HtmlDriver d(HTML_FULL_DOCUMENT);
    ComponentDetail c = {};
    c.name = d.attr("card");
    static const EmptyDetail p = {};
    d.enter(BLOCK_DOC).enter(BLOCK_COMPONENT, &c);
    front_matter(d, {"title: Props"});
    d.enter(BLOCK_P, &p).text("x").leave(BLOCK_P, &p);
    front_matter(d, {"title: Later"});  // not props, inside a component: dropped
    d.leave(BLOCK_COMPONENT, &c).leave(BLOCK_DOC);
    EXPECT_EQ(d.finish(), head("") + "<card title=\"Props\">\n<p>x</p>\n</card>\n" + TAIL);
}

// The 2000 filler lines add up to about 48 KB, and the one key that matters comes last, so text
// lost or cut off on the way would leave the title empty.
TEST(HtmlDocument, FrontMatterCollectedAcrossManyLines) {
    std::vector<std::string> yaml;
    for (int i = 0; i < 2000; i++)
        yaml.push_back("k" + std::to_string(i) + ": value number " + std::to_string(i));
    yaml.push_back("title: end");
    EXPECT_EQ(render_doc(yaml), head("end") + "<h1>Hi</h1>\n" + TAIL);
}

}  // namespace
