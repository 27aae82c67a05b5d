// Extension blocks through the recording sink: front matter, components
// with labels, attributes, props and templates, alerts, task items and
// table records.
#include <gtest/gtest.h>

#include <string>

#include "support/cases.h"
#include "support/sink.h"

namespace {

// Parses short documents with extension flags set and compares the reported blocks with an
// expected string. Rows of name, input, expected tree and flags go to run_cases, and a row with 0
// for its flags shows how the same syntax reads with the extension off. Tables take another path:
// outer_blocks parses with PARSE_TABLES and flattens the sink's recorded lines into one string,
// after which the test also looks at the sink's logs.
constexpr uint32_t FM = PARSE_FRONTMATTER;
constexpr uint32_t CO = PARSE_COMPONENTS;
constexpr uint32_t AL = PARSE_ALERTS;
constexpr uint32_t TL = PARSE_TASK_LISTS;

TEST(FrontMatter, OnlyOnTheFirstLine) {
    // Where front matter is refused, the dashes take their usual meanings: after a blank first
    // line, the first --- is a break and the second underlines "a: 1" into an H2. A closer
    // followed by text, as in "--- x", stays in the content. Unclosed content runs across blank
    // lines to the end, and its last line gains a line end that the input lacks.
    static const NamedCase cases[] = {
        {"front matter then heading", "---\ntitle: x\n---\n# H",
         "(FRONTMATTER \"title: x\\n\") (H1 \"H\")", FM},
        {"indentation inside is kept", "---\na:\n  b: 2\n---", "(FRONTMATTER \"a:\\n  b: 2\\n\")",
         FM},
        {"not after a blank line", "\n---\na: 1\n---", "(HR) (H2 \"a: 1\")", FM},
        {"not after text", "x\n---\na\n---", "(H2 \"x\") (H2 \"a\")", FM},
        {"closer may have trailing spaces only", "---\na\n--- x\n---",
         "(FRONTMATTER \"a\\n--- x\\n\")", FM},
        {"unclosed front matter runs to the end", "---\na\n\n# b",
         "(FRONTMATTER \"a\\n\\n# b\\n\")", FM},
        {"without the flag it is a break", "---\na\n---", "(HR) (H2 \"a\")", 0},
    };
    run_cases(cases, std::size(cases));
}

TEST(Components, OpenersClosersAndNesting) {
    // A closer ends the innermost component whose opener has no more colons than it has. In
    // ":::outer" holding "::inner", a "::" is too short for outer and closes inner only. In "::a"
    // holding ":::b", the same "::" is too short for b, so it closes a and takes b with it, which
    // leaves "after" at document level.
    static const NamedCase cases[] = {
        {"name, label and attributes", "::card Title here {a=\"1\"}\nbody\n::",
         "(COMPONENT name=\"card\" label=\"Title here\" attrs=\"a=\\\"1\\\"\" (P \"body\"))", CO},
        {"attributes only", "::card {a}\nx\n::", "(COMPONENT name=\"card\" attrs=\"a\" (P \"x\"))",
         CO},
        {"unclosed attribute block is no opener", "::card {a\nx", "(P \"::card {a\" / \"x\")", CO},
        {"text after the attribute block is no opener", "::card {a} x", "(P \"::card {a} x\")", CO},
        {"a component line after a paragraph line is text", "para\n::card\nx",
         "(P \"para\" / \"::card\" / \"x\")", CO},
        {"inner closer closes the inner component", ":::outer\n::inner\nx\n::\ny\n:::",
         "(COMPONENT name=\"outer\" (COMPONENT name=\"inner\" (P \"x\")) (P \"y\"))", CO},
        {"closer closes the innermost with few enough colons", "::a\n:::b\nx\n::\nafter",
         "(COMPONENT name=\"a\" (COMPONENT name=\"b\" (P \"x\"))) (P \"after\")", CO},
        {"no indented code inside a component",
         "::a\n    x\n::", "(COMPONENT name=\"a\" (P \"x\"))", CO},
        {"indented component rules", "::a\n  ::b\n  x\n  ::\n::",
         "(COMPONENT name=\"a\" (COMPONENT name=\"b\" (P \"x\")))", CO},
        {"closer without an open component is text", "::", "(P \"::\")", CO},
        {"closer closes lists inside", "::a\n- x\n::\ny",
         "(COMPONENT name=\"a\" (UL '-' tight (LI \"x\"))) (P \"y\")", CO},
        {"unclosed component ends with the document", "::a\nx", "(COMPONENT name=\"a\" (P \"x\"))",
         CO},
        {"without the flag it is text", "::a\nx\n::", "(P \"::a\" / \"x\" / \"::\")", 0},
    };
    run_cases(cases, std::size(cases));
}

TEST(Components, PropsAndTemplates) {
    // A --- opens props only straight after the component's opener; after "text" it is a heading
    // underline. A template has no closer of its own: it lasts until the next template at
    // component level or the component's end. In the "- #y" row, #t sits outside the item's
    // indentation, so it closes template y, the item and the list before it opens.
    static const NamedCase cases[] = {
        {"props front matter", "::c\n---\nk: v\n---\ntext\n::",
         "(COMPONENT name=\"c\" (FRONTMATTER \"k: v\\n\") (P \"text\"))", CO},
        {"props only on the first body line",
         "::c\ntext\n---\n::", "(COMPONENT name=\"c\" (H2 \"text\"))", CO},
        {"sibling templates", "::a\n#one\nx\n#two\ny\n::",
         "(COMPONENT name=\"a\" (TEMPLATE name=\"one\" (P \"x\")) (TEMPLATE name=\"two\" (P "
         "\"y\")))",
         CO},
        {"a space after # makes a heading", "::c\n# one\n::", "(COMPONENT name=\"c\" (H1 \"one\"))",
         CO},
        {"no template outside a component", "#one", "(P \"#one\")", CO},
        {"template closes what its sibling held", "::c\n- #y\n  x\n#t\nz",
         "(COMPONENT name=\"c\" (UL '-' tight (LI (TEMPLATE name=\"y\" (P \"x\")))) (TEMPLATE "
         "name=\"t\" (P \"z\")))",
         CO},
        // Found by the fuzzer: a template inside an unmatched quote.
        {"template after a template inside a quote", "::c\n>#y\n#t",
         "(COMPONENT name=\"c\" (QUOTE (TEMPLATE name=\"y\")) (TEMPLATE name=\"t\"))", CO},
    };
    run_cases(cases, std::size(cases));
}

TEST(Alerts, MarkerLine) {
    // The marker must be alone on the quote's first line. It is consumed, so a quote holding
    // nothing else gives an ALERT without children. In "> > [!TIP]" only the inner quote turns
    // into an alert.
    static const NamedCase cases[] = {
        {"alert with type and paragraph", "> [!NOTE]\n> text", "(ALERT type=\"NOTE\" (P \"text\"))",
         AL},
        {"text after the marker keeps a quote", "> [!NOTE] more", "(QUOTE (P \"[!NOTE] more\"))",
         AL},
        {"type characters", "> [!warn_1-x]", "(ALERT type=\"warn_1-x\")", AL},
        {"only on the quote's first line", ">\n> [!NOTE]", "(QUOTE (P \"[!NOTE]\"))", AL},
        {"empty type", "> [!]", "(QUOTE (P \"[!]\"))", AL},
        {"nested in a quote", "> > [!TIP]\n> > x", "(QUOTE (ALERT type=\"TIP\" (P \"x\")))", AL},
        {"in a list item", "- > [!TIP]\n  > x",
         "(UL '-' tight (LI (ALERT type=\"TIP\" (P \"x\"))))", AL},
        {"without the flag", "> [!NOTE]", "(QUOTE (P \"[!NOTE]\"))", 0},
    };
    run_cases(cases, std::size(cases));
}

TEST(TaskItems, BoxesAndOffsets) {
    // The number after @ is a byte offset into the whole document. In the first row each of the
    // first two lines takes 8 bytes, so the third starts at 16 and its extra space puts X at 20. A
    // box counts only if text follows in the same paragraph, even on the next line; otherwise its
    // characters stay as item text.
    static const NamedCase cases[] = {
        {"offsets point at the box character", "- [ ] a\n- [x] b\n-  [X] c",
         "(UL '-' tight (LI task=' '@3 \"a\") (LI task='x'@11 \"b\") (LI task='X'@20 \"c\"))", TL},
        {"a box with nothing after it is text", "- [x]", "(UL '-' tight (LI \"[x]\"))", TL},
        {"nor before a new block", "- [x]\n# h", "(UL '-' tight (LI \"[x]\")) (H1 \"h\")", TL},
        {"nor before a blank line", "- [ ] \n\nb", "(UL '-' tight (LI \"[ ]\")) (P \"b\")", TL},
        {"text on the next line will do", "- [ ]\n  foo",
         "(UL '-' tight (LI task=' '@3 / \"foo\"))", TL},
        {"a box needs a space after it", "- [ ]x", "(UL '-' tight (LI \"[ ]x\"))", TL},
        {"ordered items", "1. [x] o", "(OL start=1 '.' tight (LI task='x'@4 \"o\"))", TL},
        {"only on the item's first line", "- a\n  [x] b", "(UL '-' tight (LI \"a\" / \"[x] b\"))",
         TL},
        {"without the flag", "- [x] a", "(UL '-' tight (LI \"[x] a\"))", 0},
    };
    run_cases(cases, std::size(cases));
}

// The blocks a document opens, except the rows and cells inside tables,
// which the inline phase reports.
std::string outer_blocks(const std::string& doc, RecordingSink* sink) {
    SinkOptions options;
    options.flags = PARSE_TABLES;
    sink_parse(sink, doc.data(), uint32_t(doc.size()), options);
    std::string blocks;
    for (const std::string& l : sink->lines) {
        // Only opening events are kept, so nesting is lost: a paragraph and a table inside a quote
        // come out flat, as QUOTE|P|TABLE.
        size_t at = l.find("enter ");
        // Span events also contain "enter ", hence the second search.
        if (at == std::string::npos || l.find("enter span") != std::string::npos) continue;
        std::string b = l.substr(at + 6);
        // The rfind calls with position 0 are prefix tests, which also drop TH and TD entries with
        // details after the name. TABLE starts with neither prefix and stays.
        if (b == "DOC" || b == "THEAD" || b == "TBODY" || b == "TR" || b.rfind("TH", 0) == 0 ||
            b.rfind("TD", 0) == 0)
            continue;
        blocks += (blocks.empty() ? "" : "|") + b;
    }
    return blocks;
}

TEST(Tables, DelimiterRowAndContinuation) {
    struct T {
        const char* name;
        // A std::string, as the 128-column input is built at run time.
        std::string input;
        const char* expected;
    };
    // cols128 has 128 header cells over 128 delimiter cells, the widest table accepted. cols129
    // has a single header cell, "h", over 129 delimiter cells.
    std::string cols128 = "", cols129 = "h\n";
    for (int i = 0; i < 128; i++) cols128 += "h|";
    cols128 += "\n";
    for (int i = 0; i < 128; i++) cols128 += "-|";
    for (int i = 0; i < 129; i++) cols129 += "-|";
    // The header is the paragraph's last line alone, and its cell count must equal the delimiter
    // row's. So "a\nb\n-|-" sets one cell against two and stays a paragraph, while
    // "r\ns\na|b\n-|-" splits off "r\ns" as a P before the table. In the alignment row, the two
    // blank cells count towards the four.
    const T cases[] = {
        {"two columns", "a|b\n-|-", "TABLE cols=2 body=0"},
        {"underline without a pipe is a heading", "a|b\n---", "H2"},
        {"body rows until a blank line", "a|b\n-|-\nc\nd\n\ne", "TABLE cols=2 body=2|P"},
        {"a heading line ends the table, so does a list mark", "a|b\n-|-\n# x\n- x",
         "TABLE cols=2 body=0|H1|UL '-' tight|LI"},
        {"a fence ends the table", "a\n-|\nb\n```\n```", "TABLE cols=1 body=1|CODE '`'"},
        {"HTML ends the table", "a\n-|\nb\n<!-- c -->", "TABLE cols=1 body=1|HTML"},
        {"header cells must match the delimiter cells", "a|b|c\n-|-", "P"},
        {"a lone pipe has no cell", "|\n|-", "P"},
        {"a delimiter row indented as code", "a|b\n    -|-", "P"},
        {"a delimiter row after a tab", "a|b\n\t-|-", "P"},
        {"one column needs no pipe", "a\n-:", "TABLE cols=1 body=0"},
        {"the header is a longer paragraph's last line", "r\ns\na|b\n-|-", "P|TABLE cols=2 body=0"},
        {"in a quote too", "> r\n> a|b\n> -|-\n> c", "QUOTE|P|TABLE cols=2 body=1"},
        {"two-line paragraph is no table", "a\nb\n-|-", "P"},
        {"alignment colons", "a | b | | |\n:-: | -: | :- | -", "TABLE cols=4 body=0"},
        {"a cell needs a dash", "a\n|:|", "P"},
        {"128 columns", cols128, "TABLE cols=128 body=0"},
    };
    for (const T& c : cases) {
        SCOPED_TRACE(c.name);
        // outer_blocks reads everything in the sink's lines, so each row gets a sink of its own.
        RecordingSink sink;
        EXPECT_EQ(outer_blocks(c.input, &sink), c.expected);
        // Rows that are refused as tables must be refused without a message; only the column limit
        // logs one.
        EXPECT_TRUE(sink.logs.empty());
    }
    RecordingSink sink;
    EXPECT_EQ(outer_blocks(cols129, &sink), "P");
    // An ASSERT, because the next line indexes logs[0] and must not run on an empty list.
    ASSERT_EQ(sink.logs.size(), 1u);
    EXPECT_EQ(sink.logs[0], "Suppressing table (column_count >128)");
}

}  // namespace
