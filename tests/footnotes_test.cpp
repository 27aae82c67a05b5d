// Footnotes through the recording sink: where definitions start, continue
// and end, how references resolve and are numbered, the section after the
// last block, and the contract (stops, source ranges) around it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/cases.h"
#include "support/sink.h"

namespace {

// Parses Markdown with footnotes switched on and compares the recorded callbacks with a compact
// text form. In that form FNREF 2.1 is the first reference to footnote 2, and refs on a FOOTNOTE
// is the total for that footnote. Two tables cover where definitions begin and end and how
// references are numbered. The contract tests then call sink_parse directly, to stop a parse at
// each callback in turn and to have source ranges checked while definitions are reported away from
// where they stand.
constexpr uint32_t FN = PARSE_FOOTNOTES;

// The content of a definition is indented by four columns, which are removed before the rest is
// parsed. Eight columns therefore leave four, enough for indented code, and "    - item" leaves a
// list. With three columns after a blank line the definition is over and the text is an ordinary
// paragraph. A lazy line needs no indentation, but only straight after a paragraph line.
TEST(FootnoteDefinitions, StartContinueAndEnd) {
    // Each row gives a name, the source, the expected calls and the parser flags. The last row
    // passes 0: without the footnote flag "[^1]: /u" defines a link whose label is ^1. The same
    // happens with the flag on when a label is empty or contains a blank. In the tight list the
    // items have no P around their text, yet the footnote defined inside one does.
    static const NamedCase cases[] = {
        {"continued by four columns, several paragraphs, lazily",
         "x[^a]\n\n[^a]: one\n\n    two\nlazy\n\nout",
         "(P \"x\" {FNREF 1.1 label=\"a\"}) (P \"out\") (FOOTNOTES count=1 (FOOTNOTE 1 refs=1 "
         "label=\"a\" (P \"one\") (P \"two\" / \"lazy\")))",
         FN},
        {"three columns end it", "x[^a]\n\n[^a]: one\n\n   two",
         "(P \"x\" {FNREF 1.1 label=\"a\"}) (P \"two\") (FOOTNOTES count=1 (FOOTNOTE 1 refs=1 "
         "label=\"a\" (P \"one\")))",
         FN},
        {"eight columns are code inside", "x[^a]\n\n[^a]: one\n\n        code",
         "(P \"x\" {FNREF 1.1 label=\"a\"}) (FOOTNOTES count=1 (FOOTNOTE 1 refs=1 label=\"a\" "
         "(P \"one\") (CODE code:\"code\\n\")))",
         FN},
        {"content may start on the next line", "x[^a]\n\n[^a]:\n    - item",
         "(P \"x\" {FNREF 1.1 label=\"a\"}) (FOOTNOTES count=1 (FOOTNOTE 1 refs=1 label=\"a\" "
         "(UL '-' tight (LI \"item\"))))",
         FN},
        {"it interrupts a paragraph", "para\n[^a]: note\n\nx[^a]",
         "(P \"para\") (P \"x\" {FNREF 1.1 label=\"a\"}) (FOOTNOTES count=1 (FOOTNOTE 1 refs=1 "
         "label=\"a\" (P \"note\")))",
         FN},
        {"inside a list item and a quote",
         "- i[^l]\n\n  [^l]: in item\n\n> q[^q]\n> [^q]: in quote",
         "(UL '-' loose (LI (P \"i\" {FNREF 1.1 label=\"l\"}))) (QUOTE (P \"q\" {FNREF 2.1 "
         "label=\"q\"})) (FOOTNOTES count=2 (FOOTNOTE 1 refs=1 label=\"l\" (P \"in item\")) "
         "(FOOTNOTE 2 refs=1 label=\"q\" (P \"in quote\")))",
         FN},
        {"a paragraph in a tight item's footnote is reported", "- a[^n]\n- b\n  [^n]: note",
         "(UL '-' tight (LI \"a\" {FNREF 1.1 label=\"n\"}) (LI \"b\")) (FOOTNOTES count=1 "
         "(FOOTNOTE 1 refs=1 label=\"n\" (P \"note\")))",
         FN},
        {"a definition inside a definition", "a[^o] b[^i]\n\n[^o]: outer\n    [^i]: inner",
         "(P \"a\" {FNREF 1.1 label=\"o\"} \" b\" {FNREF 2.1 label=\"i\"}) (FOOTNOTES count=2 "
         "(FOOTNOTE 1 refs=1 label=\"o\" (P \"outer\")) (FOOTNOTE 2 refs=1 label=\"i\" "
         "(P \"inner\")))",
         FN},
        {"four columns of indentation make no definition", "    [^a]: x",
         "(CODE code:\"[^a]: x\\n\")", FN},
        {"labels hold no blank and are not empty: these are link definitions",
         "[^a b]: x\n[^]: y\n\n[^a b] [^]",
         "(P {A href=\"x\" \"^a b\"} \" \" {A href=\"y\" \"^\"})", FN},
        {"an undefined reference is text", "[^x] and [^]", "(P \"[^x] and [^]\")", FN},
        {"unused definitions leave nothing", "text\n\n[^u]: unused", "(P \"text\")", FN},
        {"without the flag a definition is a link definition", "[^1]\n\n[^1]: /u",
         "(P {A href=\"/u\" \"^1\"})", 0},
    };
    run_cases(cases, std::size(cases));
}

// Numbers follow the order in which references are met in the source, including those inside
// definitions, at the place where the definition stands. In "[^a]: see [^b]" above "Text [^a]", b
// is met first and becomes 1, and a becomes 2. Even a definition that is itself dropped as unused
// counts: [^u] disappears, but the [^n] it names is still reported as footnote 2.
TEST(FootnoteReferences, NumbersAndCounts) {
    // A reference keeps the label as spelled at that spot, while the footnote shows the spelling
    // of its definition. Links come first: "[^1](/v)" is a link with the text ^1, and "[^1][x]" is
    // one when x is defined, which leaves footnote 1 unreferenced and so without a section. An
    // empty pair of brackets after a reference stays as text, and so does the exclamation mark in
    // "![^2]".
    static const NamedCase cases[] = {
        {"numbered by first reference, repeated ones counted",
         "a[^b] b[^a] c[^b]\n\n[^a]: A\n[^b]: B",
         "(P \"a\" {FNREF 1.1 label=\"b\"} \" b\" {FNREF 2.1 label=\"a\"} \" c\" {FNREF 1.2 "
         "label=\"b\"}) (FOOTNOTES count=2 (FOOTNOTE 1 refs=2 label=\"b\" (P \"B\")) (FOOTNOTE 2 "
         "refs=1 label=\"a\" (P \"A\")))",
         FN},
        {"references inside footnotes number and count, the earlier footnote's too",
         "x[^1]\n\n[^1]: see[^2]\n[^2]: back[^1] and[^3]\n[^3]: end",
         "(P \"x\" {FNREF 1.1 label=\"1\"}) (FOOTNOTES count=3 (FOOTNOTE 1 refs=2 label=\"1\" "
         "(P \"see\" {FNREF 2.1 label=\"2\"})) (FOOTNOTE 2 refs=1 label=\"2\" (P \"back\" {FNREF "
         "1.2 label=\"1\"} \" and\" {FNREF 3.1 label=\"3\"})) (FOOTNOTE 3 refs=1 label=\"3\" (P "
         "\"end\")))",
         FN},
        {"references inside definitions count where the definitions stand",
         "[^a]: see [^b]\n[^b]: B\n\nText [^a].",
         "(P \"Text \" {FNREF 2.1 label=\"a\"} \".\") (FOOTNOTES count=2 (FOOTNOTE 1 refs=1 "
         "label=\"b\" (P \"B\")) (FOOTNOTE 2 refs=1 label=\"a\" (P \"see \" {FNREF 1.1 "
         "label=\"b\"})))",
         FN},
        {"... also in a definition only it references, or none does",
         "x\n\n[^s]: self[^s]\n[^u]: unused, naming [^n]\n[^n]: named",
         "(P \"x\") (FOOTNOTES count=2 (FOOTNOTE 1 refs=1 label=\"s\" (P \"self\" {FNREF 1.1 "
         "label=\"s\"})) (FOOTNOTE 2 refs=1 label=\"n\" (P \"named\")))",
         FN},
        {"labels fold case; the first definition counts",
         "[^Note] [^NOTE]\n\n[^note]: a\n[^NOTE]: b",
         "(P {FNREF 1.1 label=\"Note\"} \" \" {FNREF 1.2 label=\"NOTE\"}) (FOOTNOTES count=1 "
         "(FOOTNOTE 1 refs=2 label=\"note\" (P \"a\")))",
         FN},
        {"inside link text, and next to other brackets",
         "[a [^1]](/u) [^1](/v) [^1][] [^1][^2] ![^2]\n\n[^1]: one\n[^2]: two",
         "(P {A href=\"/u\" \"a \" {FNREF 1.1 in-link label=\"1\"}} \" \" {A href=\"/v\" \"^1\"} "
         "\" \" {FNREF 1.2 label=\"1\"} \"[] \" {FNREF 1.3 label=\"1\"} {FNREF 2.1 label=\"2\"} "
         "\" !\" {FNREF 2.2 label=\"2\"}) (FOOTNOTES count=2 (FOOTNOTE 1 refs=3 label=\"1\" "
         "(P \"one\")) (FOOTNOTE 2 refs=2 label=\"2\" (P \"two\")))",
         FN},
        {"a defined link reference wins", "[^1][x]\n\n[x]: /u\n[^1]: one",
         "(P {A href=\"/u\" \"^1\"})", FN},
        {"markup inside the label is the label's", "[^*a*]\n\n[^*a*]: x",
         "(P {FNREF 1.1 label=\"*a*\"}) (FOOTNOTES count=1 (FOOTNOTE 1 refs=1 label=\"*a*\" (P "
         "\"x\")))",
         FN},
        {"code spans and escapes hide references", "`[^1]` \\[^1]\n\n[^1]: x",
         "(P {CODE code:\"[^1]\"} \" [^1]\")", FN},
        {"in a heading and a table cell", "# H[^1]\n\n| a |\n|---|\n| [^1] |\n\n[^1]: x",
         "(H1 \"H\" {FNREF 1.1 label=\"1\"}) (TABLE cols=1 body=1 (THEAD (TR (TH \"a\"))) (TBODY "
         "(TR (TD {FNREF 1.2 label=\"1\"})))) (FOOTNOTES count=1 (FOOTNOTE 1 refs=2 label=\"1\" (P "
         "\"x\")))",
         FN | PARSE_TABLES},
    };
    run_cases(cases, std::size(cases));
}

// Mixes the cases that move content around: a definition inside a list item that refers to another
// footnote, a two-paragraph one inside a quote, an unused one, and a last paragraph that refers
// back to a footnote defined earlier.
const char kFootnoteDoc[] =
    "# T[^a]\n\n- item[^b]\n\n  [^b]: in item[^a]\n\n> [^a]: quoted\n>\n>     more\n\n"
    "[^c]: unused\n\nend[^a] `x`\n";

TEST(FootnoteContract, StoppingFromAnyCallback) {
    RecordingSink full;
    SinkOptions options;
    options.flags = FN | PARSE_SMART_PUNCTUATION;
    const uint32_t size = uint32_t(strlen(kFootnoteDoc));
    // The uninterrupted parse supplies the number of callbacks, which bounds the loop below.
    ASSERT_EQ(sink_parse(&full, kFootnoteDoc, size, options), 0);
    // The message is evaluated only when the assertion fails, so errors[0] is not touched while
    // the list is empty.
    ASSERT_TRUE(full.errors.empty()) << full.errors[0];
    for (int at = 0; at < full.calls; at++) {
        SCOPED_TRACE("stop at call " + std::to_string(at));
        RecordingSink sink;
        SinkOptions o = options;
        o.stop_at = at;
        EXPECT_EQ(sink_parse(&sink, kFootnoteDoc, size, o), 1);
        // Calls are numbered from zero and the one that stops is counted, so stopping at call 0
        // means one call was made. A larger count would mean the parser went on after being told
        // to stop.
        EXPECT_EQ(sink.calls, at + 1);
        EXPECT_TRUE(sink.errors.empty()) << sink.errors[0];
        // Stopping must be logged once, not again by each level the result passes through.
        EXPECT_EQ(sink.logs.size(), 1u);
    }
}

TEST(FootnoteContract, SourceRangesOfTheReplayedDefinitions) {
    RecordingSink sink;
    SinkOptions options;
    options.flags = FN | PARSE_SOURCE_POSITIONS;
    // The second paragraph starts after four removed columns, so its range has to point past them
    // into the original text.
    const std::string doc = "x[^a]\n\n[^a]: one\n\n    two\n";
    ASSERT_EQ(sink_parse(&sink, doc.data(), uint32_t(doc.size()), options), 0);
    ASSERT_TRUE(sink.errors.empty()) << sink.errors[0];
    // The sink checked every range; the texts of the footnote lie in theirs.
    EXPECT_EQ(sink.compact,
              "(P \"x\" {FNREF 1.1 label=\"a\"}) (FOOTNOTES count=1 (FOOTNOTE 1 refs=1 label=\"a\" "
              "(P \"one\") (P \"two\")))");
    RecordingSink with_ranges;
    // Here the footnotes are reported after the paragraph "end" although they stand before it, so
    // positions move backwards in the source. Only the sink's own checks are of interest, not the
    // notation.
    ASSERT_EQ(sink_parse(&with_ranges, kFootnoteDoc, uint32_t(strlen(kFootnoteDoc)), options), 0);
    EXPECT_TRUE(with_ranges.errors.empty()) << with_ranges.errors[0];
}

}  // namespace
