// The HTML renderer with the caller's hooks (highlight, rewrite_url, link
// attributes, id prefix) and the held-back output of heading ids and the
// table of contents, driven through render_html_call: what is written, and
// that a hook's failure anywhere stops the render with every diversion
// given back (the sanitizer build checks the freeing).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/common/hooks.h"
#include "render/html/html.h"
#include "support/capture.h"

namespace {

struct TestHooks {
    RenderHooks hooks = {};
    std::vector<std::string> seen;  // every call, as "kind:text"
    std::string result;             // what the hooks return when replacing
    int fail_at = 0;                // 1-based call that fails; 0 never
    int keep = 0;                   // keep instead of replacing
    int calls = 0;
};

int answer(TestHooks* t, HookText* out) {
    if (++t->calls == t->fail_at) return HOOK_FAILED;
    if (t->keep) return HOOK_KEEP;
    *out = HookText{t->result.data(), uint32_t(t->result.size())};
    return HOOK_REPLACE;
}

int highlight(void* userdata, HookText code, HookText lang, HookText info, HookText* out) {
    TestHooks* t = static_cast<TestHooks*>(userdata);
    t->seen.push_back("code:" + std::string(code.data, code.size) + "|" +
                      std::string(lang.data, lang.size) + "|" + std::string(info.data, info.size));
    return answer(t, out);
}

int rewrite(void* userdata, UrlKind kind, HookText url, HookText* out) {
    TestHooks* t = static_cast<TestHooks*>(userdata);
    t->seen.push_back(std::to_string(kind) + ":" + std::string(url.data, url.size));
    return answer(t, out);
}

TestHooks make_hooks() {
    TestHooks t;
    t.hooks.highlight = highlight;
    t.hooks.rewrite_url = rewrite;
    return t;
}

int render(const std::string& md, uint32_t flags, TestHooks* t, std::string* out) {
    if (t) t->hooks.userdata = t;
    CallOptions options = {
        .render_flags = flags, .parse_flags = MODULE_PARSE_FLAGS, .hooks = t ? &t->hooks : nullptr};
    Capture c;
    int rc = render_html_call(md.data(), uint32_t(md.size()), capture_output, &c, &options);
    *out = c.bytes;
    return rc;
}

TEST(HtmlHooks, HighlightReplacesOrKeepsEachBlocksContent) {
    TestHooks t = make_hooks();
    t.result = "<b>X</b>";
    std::string out;
    ASSERT_EQ(render("```js a b\n1 < 2 & \"x\"\n```\n\n    ind\n", 0, &t, &out), 0);
    EXPECT_EQ(out,
              "<pre><code class=\"language-js\"><b>X</b></code></pre>\n"
              "<pre><code><b>X</b></code></pre>\n");
    ASSERT_EQ(t.seen.size(), 2u);
    EXPECT_EQ(t.seen[0], "code:1 < 2 & \"x\"\n|js|js a b");
    EXPECT_EQ(t.seen[1], "code:ind\n||");
    t = make_hooks();
    t.keep = 1;
    ASSERT_EQ(render("```\n<a>\n```\n", 0, &t, &out), 0);
    EXPECT_EQ(out, "<pre><code>&lt;a&gt;\n</code></pre>\n");
}

TEST(HtmlHooks, UrlsLinkAttributesAndPrefix) {
    TestHooks t = make_hooks();
    t.result = "https://b.example/x y";
    t.hooks.link_target = HookText{"_blank", 6};
    t.hooks.link_rel = HookText{"noopener", 8};
    t.hooks.heading_id_prefix = HookText{"p-", 2};
    std::string out;
    ASSERT_EQ(render("# T\n\n[a](/u) ![i](i.png)\n", HTML_HEADING_IDS, &t, &out), 0);
    EXPECT_EQ(out,
              "<h1 id=\"p-t\">T</h1>\n<p><a href=\"https://b.example/x%20y\" target=\"_blank\" "
              "rel=\"noopener\">a</a> <img src=\"https://b.example/x%20y\" alt=\"i\"></p>\n");
    EXPECT_EQ(t.seen, (std::vector<std::string>{"0:/u", "1:i.png"}));
}

// A failing hook stops the render wherever it is: inside a heading whose
// content is held back, inside the part after a table of contents, in a
// code block. Each case must return non-zero (and leak nothing).
TEST(HtmlHooks, AFailingHookStopsTheRenderInsideEveryDiversion) {
    const std::string doc =
        "[[toc]]\n\n# Head [l](/x)\n\n```js\ncode\n```\n\n> [[toc]]\n\n## Two [m](/y)\n";
    const uint32_t flags = HTML_TOC | HTML_HEADING_ANCHORS | HTML_META;
    TestHooks count = make_hooks();
    count.keep = 1;
    std::string out;
    ASSERT_EQ(render(doc, flags, &count, &out), 0);
    ASSERT_EQ(count.calls, 5);  // two wiki links, two links and one code block
    for (int k = 1; k <= count.calls; k++) {
        TestHooks t = make_hooks();
        t.keep = 1;
        t.fail_at = k;
        EXPECT_NE(render(doc, flags, &t, &out), 0) << "failing call " << k;
    }
}

TEST(HtmlHooks, ContentsListEveryHeadingBeforeAndAfterIt) {
    const std::string contents =
        "<ul class=\"toc\">\n<li><a href=\"#a\">A</a>\n<ul>\n"
        "<li><a href=\"#b\">B</a></li>\n</ul>\n</li>\n</ul>\n";
    std::string out;
    ASSERT_EQ(render("# A\n\n[[toc]]\n\n## B\n", HTML_TOC, nullptr, &out), 0);
    EXPECT_EQ(out, "<h1 id=\"a\">A</h1>\n" + contents + "<h2 id=\"b\">B</h2>\n");
    // A rewrite hook that changes the wiki link's target keeps it a contents.
    TestHooks t = make_hooks();
    t.result = "/wiki/toc";
    ASSERT_EQ(render("# A\n\n[[toc]]\n\n## B\n", HTML_TOC, &t, &out), 0);
    EXPECT_EQ(out, "<h1 id=\"a\">A</h1>\n" + contents + "<h2 id=\"b\">B</h2>\n");
}

}  // namespace
