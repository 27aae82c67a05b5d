// Allocation failures anywhere in the parser: each allocation of a parse is
// failed in turn; every such parse returns -1, logs the allocator's message
// and frees what it had (the sanitizer build checks the last part).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "parser/context.h"
#include "support/callbacks.h"

namespace {

struct FailAt {
    int calls;    // allocations seen so far
    int fail_at;  // 1-based index of the allocation to refuse; 0 never
};

void* counting_malloc(size_t size, void* userdata) {
    FailAt* f = static_cast<FailAt*>(userdata);
    return ++f->calls == f->fail_at ? nullptr : malloc(size);
}

void* counting_realloc(void* ptr, size_t size, void* userdata) {
    FailAt* f = static_cast<FailAt*>(userdata);
    return ++f->calls == f->fail_at ? nullptr : realloc(ptr, size);
}

void note_log(const char* message, void* userdata) {
    static_cast<std::string*>(userdata)->append(message).append("\n");
}

int parse_failing_at(const std::string& doc, uint32_t flags, FailAt* f, std::string* log) {
    ParseCallbacks cb = {0,           flags,       ignore_block, ignore_block, ignore_span,
                         ignore_span, ignore_text, note_log,     nullptr,      nullptr};
    ParserAllocator a = {counting_malloc, counting_realloc, f};
    return parse_markdown_with(doc.data(), uint32_t(doc.size()), &cb, log, &a);
}

// Documents that reach the parser's allocations: block records, containers,
// reference definitions and their table, multi-line labels and titles, the
// mark array, AttrStrings with entities, code meta, table rows, components,
// templates, alerts, autolink hrefs and footnotes.
const char* const kDocs[] = {
    "# Head &amp; *x*\n\n- a\n- [ ] b\n\n> q [ref][] and [multi\nline] \"t\"\n\n"
    "[ref]: /u \"title\nover lines\"\n[multi line]: </v>\n",
    "```js [a.js] {1,2-3} meta &amp; x\ncode\n```\n\n| a | b |\n|:-|-:|\n| `x|y` | [l](/u 'T') |\n",
    "---\nk: v\n---\n::card Label {.c}\n#tpl\nbody www.example.com and a@b.co\n::\n\n"
    "> [!NOTE]\n> alert :badge[x]{y=1} [s]{.k} *e*{.f}\n",
    "a[^1] b[^2]\n\n[^1]: one[^2]\n\n    two\n[^2]: > quoted\n",
};

TEST(ParserAlloc, EveryFailedAllocationFailsTheParse) {
    for (const char* doc : kDocs) {
        FailAt count = {0, 0};
        std::string log;
        ASSERT_EQ(parse_failing_at(doc, MODULE_PARSE_FLAGS | PARSE_FOOTNOTES, &count, &log), 0)
            << log;
        ASSERT_GT(count.calls, 5) << "the document should allocate: " << doc;
        for (int k = 1; k <= count.calls; k++) {
            FailAt f = {0, k};
            log.clear();
            EXPECT_EQ(parse_failing_at(doc, MODULE_PARSE_FLAGS | PARSE_FOOTNOTES, &f, &log), -1)
                << "allocation " << k << " of " << count.calls << " in: " << doc;
            EXPECT_TRUE(log.find("malloc() failed.") != std::string::npos ||
                        log.find("realloc() failed.") != std::string::npos)
                << "allocation " << k << " logged: " << log;
        }
    }
}

// Smart punctuation's quote plan allocates too: a block whose single quotes
// may open is planned before it is written.
TEST(ParserAlloc, SmartPunctuationPlanFailsTheParse) {
    const std::string doc = "'a' \"b\" it's 'c' -- d... 'e' 'f' 'g' 'h' 'i' 'j' 'k' 'l' 'm'\n";
    const uint32_t flags = MODULE_PARSE_FLAGS | PARSE_SMART_PUNCTUATION;
    FailAt count = {0, 0};
    std::string log;
    ASSERT_EQ(parse_failing_at(doc, flags, &count, &log), 0) << log;
    for (int k = 1; k <= count.calls; k++) {
        FailAt f = {0, k};
        log.clear();
        EXPECT_NE(parse_failing_at(doc, flags, &f, &log), 0) << "allocation " << k;
        EXPECT_NE(log.find("alloc() failed."), std::string::npos) << log;
    }
}

}  // namespace
