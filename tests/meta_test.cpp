// The metadata renderer: headings and the document's own front matter.
#include "render/meta/meta.h"

#include <gtest/gtest.h>

#include <string>

#include "parser/parser.h"
#include "render/common/entry.h"
#include "support/capture.h"

namespace {

std::string meta(const std::string& md, uint32_t flags = 0) {
    Capture sink;
    int rc = render_meta(md.data(), uint32_t(md.size()), capture_output, &sink, MODULE_PARSE_FLAGS,
                         flags);
    EXPECT_EQ(rc, 0) << md;
    return sink.bytes;
}

TEST(Meta, Examples) {
    struct {
        std::string md, out;
    } cases[] = {
        {"", "{\"headings\":[]}\n"},
        {"# A\n## B",
         "{\"headings\":[{\"level\":1,\"text\":\"A\"},{\"level\":2,\"text\":\"B\"}]}\n"},
        {"#", "{\"headings\":[{\"level\":1,\"text\":\"\"}]}\n"},
        {"A\n=\nB\n-",
         "{\"headings\":[{\"level\":1,\"text\":\"A\"},{\"level\":2,\"text\":\"B\"}]}\n"},
        {"---\ntitle: Hi\n---\n# A",
         "{\"title\":\"Hi\",\"headings\":[{\"level\":1,\"text\":\"A\"}]}\n"},
        {"---\n- a\n---\n", "{\"headings\":[]}\n"},
        {"# a\"b", "{\"headings\":[{\"level\":1,\"text\":\"a\\\"b\"}]}\n"},
        {"a\nb\n===", "{\"headings\":[{\"level\":1,\"text\":\"a b\"}]}\n"},
        {"# &amp; &#x263A;", "{\"headings\":[{\"level\":1,\"text\":\"& \xE2\x98\xBA\"}]}\n"},
        {"# Hello *world* `c` [l](u)",
         "{\"headings\":[{\"level\":1,\"text\":\"Hello world c l\"}]}\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(meta(c.md), c.out) << c.md;
}

TEST(Meta, MendedRules) {
    // Inline raw HTML is markup, not heading text; escaped HTML is text.
    EXPECT_EQ(meta("# Hello *world* <b>x</b>"),
              "{\"headings\":[{\"level\":1,\"text\":\"Hello world x\"}]}\n");
    EXPECT_EQ(meta("# &lt;b&gt;"), "{\"headings\":[{\"level\":1,\"text\":\"<b>\"}]}\n");
    // A component's props are not the document's metadata.
    EXPECT_EQ(meta("---\nt: 1\n---\n::c\n---\nz: 2\n---\nx\n::\n"), "{\"t\":1,\"headings\":[]}\n");
    EXPECT_EQ(meta("::c\n---\nz: 2\n---\nx\n::\n"), "{\"headings\":[]}\n");
    // A failed conversion leaves no member behind and no comma.
    EXPECT_EQ(meta("---\na: 1\nb: [x\n---\n# H"),
              "{\"headings\":[{\"level\":1,\"text\":\"H\"}]}\n");
    // Control bytes and invalid UTF-8 in a heading.
    EXPECT_EQ(meta("# a\x01\xff"),
              "{\"headings\":[{\"level\":1,\"text\":\"a\\u0001\xEF\xBF\xBD\"}]}\n");
}

TEST(Meta, ByteOrderMark) {
    std::string bom = "\xEF\xBB\xBF# A";
    EXPECT_EQ(meta(bom, RENDER_SKIP_BOM), "{\"headings\":[{\"level\":1,\"text\":\"A\"}]}\n");
    EXPECT_EQ(meta(bom), "{\"headings\":[]}\n");
}

}  // namespace
