// Code blocks: info string details (language, file name, highlights,
// meta), the highlight list parser and verbatim line text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "parser/block/emit.h"
#include "support/callbacks.h"
#include "support/cases.h"
#include "support/sink.h"

namespace {

// Checks what a code block hands to its consumer, from the info string down to the bytes of each
// line. Whole documents are parsed and compared in the sink's compact form where the structure
// matters, and by single text calls where the split between them matters. The highlight list
// parser is also called directly, which reaches its limits without a document around it. There the
// caller owns the returned list and has to free it.
TEST(CodeDetail, InfoStringParts) {
    static const NamedCase cases[] = {
        {"language, file name, highlights and meta", "```js [app.js] {1,3-4} title=x\n```",
         "(CODE '`' info=\"js [app.js] {1,3-4} title=x\" lang=\"js\" file=\"app.js\" hl=1,3,4 "
         "meta=\"title=x\")"},
        {"reversed range gives no highlights", "``` x {5-2}\n```",
         "(CODE '`' info=\"x {5-2}\" lang=\"x\")"},
        {"highlights stop at a non-number", "``` js {1,a,3}\n```",
         "(CODE '`' info=\"js {1,a,3}\" lang=\"js\" hl=1)"},
        {"numbers past 100000 stop the list", "``` x {2,100001}\n```",
         "(CODE '`' info=\"x {2,100001}\" lang=\"x\" hl=2)"},
        {"a range may span 10000 lines at most", "``` x {1,5-10006}\n```",
         "(CODE '`' info=\"x {1,5-10006}\" lang=\"x\" hl=1)"},
        {"duplicates are kept in order", "``` x {3,1-2,2}\n```",
         "(CODE '`' info=\"x {3,1-2,2}\" lang=\"x\" hl=3,1,2,2)"},
        {"escaped bracket inside the file name", "``` x [a\\]b] m\n```",
         "(CODE '`' info=\"x [a]b] m\" lang=\"x\" file=\"a]b\" meta=\"m\")"},
        {"unclosed parts stay in meta", "``` x [f {2\n```",
         "(CODE '`' info=\"x [f {2\" lang=\"x\" meta=\"[f {2\")"},
        {"empty brackets give nothing", "```js [] {}\n```",
         "(CODE '`' info=\"js [] {}\" lang=\"js\")"},
        {"meta keeps inner spacing, trims the ends", "```   x   y  z   \n```",
         "(CODE '`' info=\"x   y  z\" lang=\"x\" meta=\"y  z\")"},
        {"tabs around the info string are trimmed", "```\tx\t\n```",
         "(CODE '`' info=\"x\" lang=\"x\")"},
        {"tilde fence", "~~~ py\n~~~", "(CODE '~' info=\"py\" lang=\"py\")"},
        {"indented code has an empty detail", "    x", "(CODE code:\"x\\n\")"},
    };
    run_cases(cases, std::size(cases));
}

// Captures the info AttrString of the first code block.
struct InfoCapture {
    // Each pair is a part's text type and its bytes, in source order.
    std::vector<std::pair<int, std::string>> parts;
    std::string language;
};

int capture_enter(BlockType type, const void* detail, void* ud) {
    // The detail pointer may be cast only after this check, since its type depends on the block
    // type. Returning 0 lets the parse go on.
    if (type != BLOCK_CODE) return 0;
    auto cap = static_cast<InfoCapture*>(ud);
    auto d = static_cast<const CodeDetail*>(detail);
    // Part i runs from offset i to offset i + 1, and the offset equal to the size ends the loop:
    // "&amp;x" has the offsets 0, 5 and 6. The size is tested first, so the offsets of an empty
    // info string are never read.
    for (uint32_t i = 0; d->info.size && d->info.part_offsets[i] < d->info.size; i++)
        cap->parts.emplace_back(d->info.part_types[i],
                                std::string(d->info.data + d->info.part_offsets[i],
                                            d->info.part_offsets[i + 1] - d->info.part_offsets[i]));
    cap->language.assign(d->language.data ? d->language.data : "", d->language.size);
    return 0;
}

TEST(CodeDetail, InfoEntityIsItsOwnPart) {
    // The values go by position: the second holds the parse flags, the third is the enter callback
    // that does the capturing.
    ParseCallbacks cb = {0,           0,           capture_enter, ignore_block, ignore_span,
                         ignore_span, ignore_text, nullptr,       nullptr,      nullptr};
    InfoCapture cap;
    std::string doc = "~~~ &amp;x\n~~~\n";
    ASSERT_EQ(parse_markdown(doc.data(), uint32_t(doc.size()), &cb, &cap), 0);
    ASSERT_EQ(cap.parts.size(), 2u);
    // The entity arrives as its source bytes, still undecoded; its type tells the consumer to
    // decode it.
    EXPECT_EQ(cap.parts[0], std::make_pair(int(TEXT_ENTITY), std::string("&amp;")));
    EXPECT_EQ(cap.parts[1], std::make_pair(int(TEXT_NORMAL), std::string("x")));
}

TEST(Highlights, ParserLimits) {
    struct H {
        const char* text;
        std::vector<uint32_t> expected;
    };
    // Blank items between commas are skipped, while a malformed or out-of-range item ends the list
    // and keeps what came before: "4,2-x" gives 4. The range limit is on end minus start, so
    // 1-10002, a difference of 10001, is refused, and a difference of 10000 passes.
    static const H cases[] = {
        {"1,3-5", {1, 3, 4, 5}}, {" , 7 ,, 8", {7, 8}}, {"5-2", {}},     {"2-", {}}, {"4,2-x", {4}},
        {"100000", {100000}},    {"100001", {}},        {"1-10002", {}}, {"", {}},
    };
    for (const H& h : cases) {
        SCOPED_TRACE(h.text);
        uint32_t* list = nullptr;
        // The odd start value shows that the parser sets the count itself, even when the list is
        // empty.
        uint32_t count = 99;
        ASSERT_EQ(parse_highlights(nullptr, h.text, h.text + strlen(h.text), &list, &count), 0);
        std::vector<uint32_t> got(list, list + count);
        EXPECT_EQ(got, h.expected);
        // An empty result has to be a null list, not an allocation of no entries; free accepts
        // null, so the call below needs no test.
        EXPECT_EQ(list == nullptr, count == 0);
        free(list);
    }
}

TEST(Highlights, TotalCountIsBounded) {
    // Ten ranges of 10001 lines would pass 100000 entries; the eleventh stops.
    std::string text;
    // Range i covers i * 10001 + 1 to i * 10001 + 10001, so no two overlap. The tenth would be
    // 90010-100010.
    for (int i = 0; i < 11; i++)
        text += std::to_string(i * 10001 + 1) + "-" + std::to_string(i * 10001 + 10001) + ",";
    uint32_t* list = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(parse_highlights(nullptr, text.data(), text.data() + text.size(), &list, &count), 0);
    // Nine ranges give 90009 entries. The tenth would bring the total to 100010 and is left out
    // whole, not cut at the limit.
    EXPECT_EQ(count, 9u * 10001u);
    free(list);
}

TEST(Verbatim, LinesIndentationAndNul) {
    using namespace std::literals;
    struct V {
        const char* name;
        std::string_view input;  // may hold NUL bytes
        const char* expected;
    };
    // The sv suffix takes the length from the literal; a plain char pointer would end at the first
    // NUL.
    static const V cases[] = {
        {"NUL reported on its own", "```\na\0b\n```"sv, "(CODE '`' code:\"a\" nul code:\"b\\n\")"},
        {"indentation arrives as spaces", "    a\n\t  b"sv, "(CODE code:\"a\\n  b\\n\")"},
        {"html lines keep a NUL apart", "<div>\n\0\n"sv,
         "(HTML html:\"<div>\\n\" nul html:\"\\n\")"},
        {"leading empty lines of indented code are dropped", "    \n    a"sv,
         "(CODE code:\"a\\n\")"},
    };
    for (const V& c : cases) {
        SCOPED_TRACE(c.name);
        // The compact form joins neighbouring code texts into one string, so it can't show where
        // one call ends and the next begins. The test below reads the recorded lines for that.
        EXPECT_EQ(sink_compact(std::string(c.input), 0), c.expected);
    }
}

TEST(Verbatim, IndentationIsSentAsWritten) {
    // Whitespace a code line keeps beyond the block's own indentation is the
    // document's bytes (tabs stay tabs); only a tab split by the block's
    // indentation gives its remaining columns as spaces.
    struct V {
        const char* name;
        std::string input;
        std::vector<std::string> texts;
    };
    // In the last case the fence is indented by two columns. The space fills column 0 and the tab
    // columns 1 to 3; the block's indentation takes columns 0 and 1, so two columns of the tab are
    // left and arrive as two spaces in a text of their own.
    const std::vector<V> cases = {
        {"deep spaces",
         "```\n" + std::string(40, ' ') + "x\n```\n",
         {"\"" + std::string(40, ' ') + "x\"", "\"\\n\""}},
        {"tabs in fenced code", "```\n\t\t  x\n```\n", {"\"\\t\\t  x\"", "\"\\n\""}},
        {"tab after indented code's four columns", "    \tx\n", {"\"\\tx\"", "\"\\n\""}},
        {"tab split by an indented fence", "  ```\n \tx\n  ```\n", {"\"  \"", "\"x\"", "\"\\n\""}},
    };
    for (const V& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSink sink;
        ASSERT_EQ(sink_parse(&sink, c.input.data(), uint32_t(c.input.size()), SinkOptions{}), 0);
        std::vector<std::string> texts;
        // Keeps only the code texts, cut from the first quote on, so the expected strings hold the
        // quoted and escaped form.
        for (const std::string& l : sink.lines)
            if (l.find("text CODE") != std::string::npos) texts.push_back(l.substr(l.find('"')));
        EXPECT_EQ(texts, c.texts);
    }
}

}  // namespace
