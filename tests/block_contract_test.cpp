// The callback contract at the document level: empty input, ABI check,
// stopping from any callback, the sink's own checks, entry indexes past
// 65,535, and deep or long inputs handled without recursion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/callbacks.h"
#include "support/sink.h"

namespace {

// Checks how parse_markdown deals with its caller: the value it returns, the callbacks it runs and
// the details it passes. The contract tests mostly send the document below through a
// RecordingSink, which keeps calls, errors and log messages; a full run gives the number of calls,
// and the parse is then stopped at each of them in turn. The tests on wide and deep inputs use the
// lighter Counter instead, filled by count_enter and count_leave, so that hundreds of thousands of
// blocks leave no transcript. The count helper also checks that enters and leaves balance.
const char* kEveryBlock =
    "---\nk: v\n---\n# h\n\n> [!NOTE]\n> n\n\n> q\n\n- [x] a\n\n  b\n1. c\n\n***\n"
    "```js [f.js] {1} m\ncode\n```\n\n    ind\n\n<div>\nx\n\n::card L {a}\n#t\np\n::\n\nA\n===\n";
// One bit for each optional construct in the document above: front matter, the [!NOTE] alert, the
// [x] box and the ::card component.
constexpr uint32_t kAllBlockFlags =
    PARSE_FRONTMATTER | PARSE_ALERTS | PARSE_TASK_LISTS | PARSE_COMPONENTS;

TEST(Contract, AbiVersionIsChecked) {
    RecordingSink sink;
    ParseCallbacks cb = sink_callbacks(0);
    // The version is tested before anything else is done: no callback runs, and the one sign
    // besides the -1 is the log message.
    cb.abi_version = 1;
    EXPECT_EQ(parse_markdown("# x", 3, &cb, &sink), -1);
    EXPECT_EQ(sink.calls, 0);
    ASSERT_EQ(sink.logs.size(), 1u);
    EXPECT_EQ(sink.logs[0], "Unsupported abi_version.");
}

TEST(Contract, EveryBlockKindBalancesAndValidates) {
    RecordingSink sink;
    SinkOptions options;
    options.flags = kAllBlockFlags;
    ASSERT_EQ(sink_parse(&sink, kEveryBlock, uint32_t(strlen(kEveryBlock)), options), 0);
    // The streamed part is evaluated only when the expectation fails, so errors[0] is not read
    // from an empty vector.
    EXPECT_TRUE(sink.errors.empty()) << sink.errors[0];
    // The number after the task mark is the byte offset of the "x" in the whole document: 38 bytes
    // come before the "- [x]" line, and the "x" is three further on, at 41. The blank line between
    // a and b makes the first list loose; the change of marker starts the second.
    EXPECT_EQ(
        sink.compact,
        "(FRONTMATTER \"k: v\\n\") (H1 \"h\") (ALERT type=\"NOTE\" (P \"n\")) (QUOTE (P \"q\")) "
        "(UL '-' loose (LI task='x'@41 (P \"a\") (P \"b\"))) (OL start=1 '.' tight (LI \"c\")) "
        "(HR) "
        "(CODE '`' info=\"js [f.js] {1} m\" lang=\"js\" file=\"f.js\" hl=1 meta=\"m\" "
        "code:\"code\\n\") "
        "(CODE code:\"ind\\n\") (HTML html:\"<div>\\nx\\n\") "
        "(COMPONENT name=\"card\" label=\"L\" attrs=\"a\" (TEMPLATE name=\"t\" (P \"p\"))) (H1 "
        "\"A\")");
}

TEST(Contract, StoppingFromAnyCallback) {
    RecordingSink full;
    SinkOptions options;
    options.flags = kAllBlockFlags;
    uint32_t size = uint32_t(strlen(kEveryBlock));
    ASSERT_EQ(sink_parse(&full, kEveryBlock, size, options), 0);
    // Any value other than 0 stops the parse and comes back unchanged, whatever its sign.
    for (int value : {1, -1, 7}) {
        for (int at = 0; at < full.calls; at++) {
            SCOPED_TRACE("stop at call " + std::to_string(at) + " with " + std::to_string(value));
            RecordingSink sink;
            SinkOptions o = options;
            o.stop_at = at;
            o.stop_value = value;
            EXPECT_EQ(sink_parse(&sink, kEveryBlock, size, o), value);
            // The stopping call is the last: blocks still open get no leave callback. The index
            // starts at 0, hence the + 1.
            EXPECT_EQ(sink.calls, at + 1);
            EXPECT_TRUE(sink.errors.empty()) << sink.errors[0];
            ASSERT_EQ(sink.logs.size(), 1u);
            // The full run recorded one line per call, so the same index names the call that
            // stopped this run.
            std::string line = full.lines[size_t(at)];
            // The span tests have to come first, because "enter " and "leave " match span lines as
            // well.
            const char* expected = line.find("enter span") != std::string::npos   ? "enter_span"
                                   : line.find("leave span") != std::string::npos ? "leave_span"
                                   : line.find("enter ") != std::string::npos     ? "enter_block"
                                   : line.find("leave ") != std::string::npos     ? "leave_block"
                                                                                  : "text";
            EXPECT_EQ(sink.logs[0], std::string("Aborted from ") + expected + "() callback.");
        }
    }
}

TEST(Contract, SinkReportsViolations) {
    RecordingSink sink;
    ParseCallbacks cb = sink_callbacks(0);
    UlDetail ul = {1, '-'};
    UlDetail other = {1, '*'};
    EmptyDetail p = {};
    // The sink's callbacks are called by hand here, since these sequences break the rules a parse
    // has to keep.
    cb.enter_block(BLOCK_DOC, nullptr, &sink);
    cb.enter_block(BLOCK_UL, &ul, &sink);
    cb.leave_block(BLOCK_UL, &other, &sink);  // marker differs
    cb.text(TEXT_NORMAL, "x", 1, &sink);      // text directly in the document
    cb.enter_block(BLOCK_P, &p, &sink);
    cb.leave_block(BLOCK_QUOTE, &p, &sink);  // wrong type
    cb.text(TEXT_NORMAL, "x", 0, &sink);     // empty text
    // One error for each of the four bad calls marked above; the valid ones add none.
    EXPECT_EQ(sink.errors.size(), 4u);
}

// Container details at leave are rebuilt from the closing record.
struct ListLeaves {
    std::vector<std::string> seen;
};
int note_leave(BlockType type, const void* detail, void* ud) {
    auto l = static_cast<ListLeaves*>(ud);
    if (type == BLOCK_OL) {
        auto d = static_cast<const OlDetail*>(detail);
        l->seen.push_back("OL start=" + std::to_string(d->start) +
                          " tight=" + std::to_string(d->tight) + " " + d->delimiter);
    } else if (type == BLOCK_LI) {
        auto d = static_cast<const LiDetail*>(detail);
        // An item without a task box shows "-" in place of its task character.
        l->seen.push_back(std::string("LI ") + (d->task ? d->task_char : '-') + "@" +
                          std::to_string(d->task_offset));
    }
    return 0;
}

TEST(Contract, ContainerLeaveDetails) {
    ParseCallbacks cb = {0,           PARSE_TASK_LISTS, ignore_block, note_leave, ignore_span,
                         ignore_span, ignore_text,      nullptr,      nullptr,    nullptr};
    ListLeaves l;
    std::string doc = "3) [x] a\n\n4) b\n";
    ASSERT_EQ(parse_markdown(doc.data(), uint32_t(doc.size()), &cb, &l), 0);
    // Items close before their list. The "x" stands at byte 4 of "3) [x] a". On leave the list
    // gives start 0 and tight 1, although it begins at 3 and has a blank line between its items,
    // so a consumer must take neither from the leave detail; the delimiter is kept.
    std::vector<std::string> expected = {"LI x@4", "LI -@0", "OL start=0 tight=1 )"};
    EXPECT_EQ(l.seen, expected);
}

// Counts enters per block type and the deepest nesting, without recording.
struct Counter {
    // Indexed by block type without a bounds check, so the size has to stay above the largest
    // BlockType value.
    std::vector<uint32_t> enters = std::vector<uint32_t>(20);
    uint32_t depth = 0, max_depth = 0, leaves = 0;
    std::vector<std::string> names;  // component, template and alert names in order
};

int count_enter(BlockType type, const void* detail, void* ud) {
    auto c = static_cast<Counter*>(ud);
    c->enters[type]++;
    // The depth is raised before it is compared, so the document itself counts as level 1.
    if (++c->depth > c->max_depth) c->max_depth = c->depth;
    const AttrString* name = nullptr;
    if (type == BLOCK_COMPONENT) name = &static_cast<const ComponentDetail*>(detail)->name;
    if (type == BLOCK_TEMPLATE) name = &static_cast<const TemplateDetail*>(detail)->name;
    if (type == BLOCK_ALERT) name = &static_cast<const AlertDetail*>(detail)->type;
    // An empty name may have null data, so an empty literal takes its place.
    if (name) c->names.emplace_back(name->data ? name->data : "", name->size);
    return 0;
}
int count_leave(BlockType, const void*, void* ud) {
    auto c = static_cast<Counter*>(ud);
    c->depth--;
    c->leaves++;
    return 0;
}

Counter count(const std::string& doc, uint32_t flags) {
    ParseCallbacks cb = {0,           flags,       count_enter, count_leave, ignore_span,
                         ignore_span, ignore_text, nullptr,     nullptr,     nullptr};
    Counter c;
    // EXPECT is needed here, as the ASSERT macros return without a value and work only in void
    // functions.
    EXPECT_EQ(parse_markdown(doc.data(), uint32_t(doc.size()), &cb, &c), 0);
    // The depth is unsigned: a missing leave keeps it above 0 and a surplus one wraps it round, so
    // both fail here.
    EXPECT_EQ(c.depth, 0u);
    return c;
}

TEST(WideIndexes, ComponentsTemplatesAndAlertsPast65535) {
    // More than 65536, so an index kept in 16 bits would wrap and give a later block the name of
    // an earlier one.
    const int n = 70000;
    std::string components, templates = "::c\n", alerts;
    for (int i = 0; i < n; i++) {
        std::string id = std::to_string(i);
        components += "::c" + id + "\n::\n";
        templates += "#t" + id + "\n";
        // The blank line ends the quote; without it the next marker line would continue the same
        // alert.
        alerts += "> [!A" + id + "]\n\n";
    }
    Counter c = count(components, PARSE_COMPONENTS);
    ASSERT_EQ(c.names.size(), size_t(n));
    EXPECT_EQ(c.names[65536], "c65536");
    EXPECT_EQ(c.names[n - 1], "c" + std::to_string(n - 1));

    c = count(templates, PARSE_COMPONENTS);
    ASSERT_EQ(c.names.size(), size_t(n) + 1);
    // The enclosing component c takes index 0, which moves each template up by one.
    EXPECT_EQ(c.names[65537], "t65536");
    EXPECT_EQ(c.names[n], "t" + std::to_string(n - 1));

    c = count(alerts, PARSE_ALERTS);
    ASSERT_EQ(c.names.size(), size_t(n));
    EXPECT_EQ(c.names[65536], "A65536");
    EXPECT_EQ(c.names[n - 1], "A" + std::to_string(n - 1));
}

TEST(DeepInputs, NestingWithoutRecursion) {
    const uint32_t n = 100000;
    std::string quotes;
    for (uint32_t i = 0; i < n; i++) quotes += "> ";
    quotes += "x";
    Counter c = count(quotes, 0);
    EXPECT_EQ(c.enters[BLOCK_QUOTE], n);
    EXPECT_EQ(c.max_depth, n + 2);  // DOC, the quotes, the paragraph

    std::string items;
    // Item i is indented by 2 * i columns, just enough to nest in the item before it, so each
    // opens a list of its own. The input grows with the square of the depth: the indents alone
    // take 3998000 bytes.
    for (uint32_t i = 0; i < 2000; i++) items += std::string(2 * i, ' ') + "- x\n";
    c = count(items, 0);
    EXPECT_EQ(c.enters[BLOCK_LI], 2000u);
    EXPECT_EQ(c.enters[BLOCK_UL], 2000u);

    std::string dashes;
    // Until the final "x" is seen, the line could be a thematic break at each marker. Scanning the
    // rest of the line anew for each one would take quadratic time.
    for (uint32_t i = 0; i < 500000; i++) dashes += "- ";
    dashes += "x";
    c = count(dashes, 0);
    EXPECT_EQ(c.enters[BLOCK_LI], 500000u);

    std::string rule;
    for (uint32_t i = 0; i < 500000; i++) rule += "- ";
    c = count(rule, 0);
    // The same dashes without the "x" are a thematic break, which wins over a list item.
    EXPECT_EQ(c.enters[BLOCK_HR], 1u);

    std::string openers;
    for (uint32_t i = 0; i < 100000; i++) openers += "::c\n";
    c = count(openers, PARSE_COMPONENTS);
    EXPECT_EQ(c.enters[BLOCK_COMPONENT], 100000u);
    // No component is closed, so each nests in the one before; the extra level is the document.
    EXPECT_EQ(c.max_depth, 100001u);
}

TEST(DeepInputs, ManyReferenceDefinitions) {
    std::string defs;
    for (int i = 0; i < 100000; i++)
        defs += "[l" + std::to_string(i) + "]: /u" + std::to_string(i) + "\n";
    defs += "\npara\n";
    Counter c = count(defs, 0);
    EXPECT_EQ(c.enters[BLOCK_P], 1u);
    // The definitions produce no blocks: the two leaves are the paragraph's and the document's.
    EXPECT_EQ(c.leaves, 2u);
}

}  // namespace
