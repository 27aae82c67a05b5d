// Block structure through the recording sink: containers, list tightness
// and start numbers, leaf blocks, lazy continuation and line endings.
#include <gtest/gtest.h>

#include <string>

#include "support/cases.h"
#include "support/sink.h"

namespace {

// Each table row is a document of its own, compared through its compact dump; the tables go from
// containers to leaf blocks and HTML, and the last test reads the sink's recorded events directly.
// A paragraph inside an item shows as P only when the list is loose; in a tight list its text
// stands directly in LI. That makes one misplaced blank line visible in the dump of the whole
// list.
TEST(BlockLists, TightnessMarkersAndStarts) {
    // A blank loosens the innermost list that continues after it: with a nested b, a blank and
    // then c as an outer item, the outer list is loose and the inner one tight. Blanks inside
    // fenced code do not count. The start number comes from the first item, so 3 and then 7 gives
    // start=3. With six spaces after the mark, one belongs to the mark and four make indented
    // code, which leaves one space before the word code. An item that begins with a blank line
    // ends at a second one, so x falls outside the list.
    static const NamedCase cases[] = {
        {"tight list hides paragraphs", "- a\n- b", "(UL '-' tight (LI \"a\") (LI \"b\"))"},
        {"blank between items loosens", "- a\n\n- b",
         "(UL '-' loose (LI (P \"a\")) (LI (P \"b\")))"},
        {"blank after nested list loosens the outer list only", "- a\n  - b\n\n- c",
         "(UL '-' loose (LI (P \"a\") (UL '-' tight (LI \"b\"))) (LI (P \"c\")))"},
        {"blank between blocks of one item", "- a\n  - b\n\n  c",
         "(UL '-' loose (LI (P \"a\") (UL '-' tight (LI \"b\")) (P \"c\")))"},
        {"trailing blank line keeps the list tight", "- a\n- b\n\n",
         "(UL '-' tight (LI \"a\") (LI \"b\"))"},
        {"a new bullet character starts a new list", "* a\n+ b\n- c",
         "(UL '*' tight (LI \"a\")) (UL '+' tight (LI \"b\")) (UL '-' tight (LI \"c\"))"},
        {"a new delimiter starts a new list", "1. a\n1) b",
         "(OL start=1 '.' tight (LI \"a\")) (OL start=1 ')' tight (LI \"b\"))"},
        {"start number of the first item", "3. a\n7. b",
         "(OL start=3 '.' tight (LI \"a\") (LI \"b\"))"},
        {"nine digits are an ordered mark", "123456789. x",
         "(OL start=123456789 '.' tight (LI \"x\"))"},
        {"ten digits are text", "1234567890. x", "(P \"1234567890. x\")"},
        {"items at growing indentation stay siblings", "- a\n - b\n  - c\n   - d",
         "(UL '-' tight (LI \"a\") (LI \"b\") (LI \"c\") (LI \"d\"))"},
        {"marks on one line nest", " -  -  - x",
         "(UL '-' tight (LI (UL '-' tight (LI (UL '-' tight (LI \"x\"))))))"},
        {"tab after the bullet reaches column 4", "-\tfoo\n    bar",
         "(UL '-' tight (LI \"foo\" / \"bar\"))"},
        {"item starting with a blank line", "-\n  foo", "(UL '-' tight (LI \"foo\"))"},
        {"item may begin with one blank line only", "- \n\n\n  x", "(UL '-' tight (LI)) (P \"x\")"},
        {"empty item followed by blank and content", "-\n\n  x", "(UL '-' tight (LI)) (P \"x\")"},
        {"definition-only first block does not end the item", "- [a]: /u\n\n  x",
         "(UL '-' loose (LI (P \"x\")))"},
        {"ordered item other than 1 does not interrupt a paragraph", "para\n2. x",
         "(P \"para\" / \"2. x\")"},
        {"ordered item 1 interrupts a paragraph", "para\n1. x",
         "(P \"para\") (OL start=1 '.' tight (LI \"x\"))"},
        {"empty item does not interrupt a paragraph", "para\n*", "(P \"para\" / \"*\")"},
        {"empty items of one list", "- a\n-\n- b", "(UL '-' tight (LI \"a\") (LI) (LI \"b\"))"},
        {"thematic break wins over a list item", "- a\n* * *\n- b",
         "(UL '-' tight (LI \"a\")) (HR) (UL '-' tight (LI \"b\"))"},
        {"more than four spaces after the mark are code", "-      code",
         "(UL '-' tight (LI (CODE code:\" code\\n\")))"},
        {"lazy continuation inside an item", "- a\nb", "(UL '-' tight (LI \"a\" / \"b\"))"},
        {"fenced code in an item keeps blank lines", "- a\n- ```\n  b\n\n\n  ```\n- c",
         "(UL '-' tight (LI \"a\") (LI (CODE '`' code:\"b\\n\\n\\n\")) (LI \"c\"))"},
    };
    run_cases(cases, std::size(cases));
}

// Only an open paragraph accepts lazy lines, and only if the line would be plain text there. So b
// after "> a" stays in the quote, three dashes become a thematic break outside it, and foo after a
// quoted fence closes both the fence and the quote.
TEST(BlockQuotes, MarkersLazinessAndNesting) {
    // One column after the mark belongs to the mark. Five spaces therefore leave four, just enough
    // for indented code. With two tabs the text starts at column 8: the mark and its column take
    // two of these, code takes four, and two spaces remain before foo. In the unquoted fence rows
    // the last three backticks open a new fence, which the end of the document leaves empty.
    static const NamedCase cases[] = {
        {"lazy lines continue the paragraph", "> a\nb\n> c", "(QUOTE (P \"a\" / \"b\" / \"c\"))"},
        {"nested quote opens inside the paragraph's quote", "> q\n> > r\nlazy",
         "(QUOTE (P \"q\") (QUOTE (P \"r\" / \"lazy\")))"},
        {"thematic break is not lazy", "> a\n---", "(QUOTE (P \"a\")) (HR)"},
        {"five spaces after > make code", ">     code", "(QUOTE (CODE code:\"code\\n\"))"},
        {"tabs after > count to tab stops", ">\t\tfoo", "(QUOTE (CODE code:\"  foo\\n\"))"},
        {"list inside a quote", "> - a\n>   b", "(QUOTE (UL '-' tight (LI \"a\" / \"b\")))"},
        {"blank line ends the quote", "> a\n\n> b", "(QUOTE (P \"a\")) (QUOTE (P \"b\"))"},
        {"empty quote", ">", "(QUOTE)"},
        {"code does not continue lazily", "> ```\nfoo\n```",
         "(QUOTE (CODE '`')) (P \"foo\") (CODE '`')"},
        {"a fence outside the quote does not close the quote's fence", "> ```\n```",
         "(QUOTE (CODE '`')) (CODE '`')"},
    };
    run_cases(cases, std::size(cases));
}

// Some of these lines change meaning with what precedes them: a row of dashes underlines a heading
// after paragraph text and is a thematic break elsewhere, and four columns of indentation make
// code only when no paragraph is open.
TEST(BlockLeaves, HeadingsBreaksCodeAndParagraphs) {
    // Definitions are taken out of a paragraph before its underline counts: with nothing left
    // above it, the line of equals signs turns into text, while a remaining bar becomes the
    // heading. In indented code the inner line of six spaces loses four and keeps two, but blank
    // lines at the end are dropped. A closing fence must be at least as long as its opener, so
    // three backticks inside a fence of four are content.
    static const NamedCase cases[] = {
        {"atx closing sequences", "# foo ##  \n## bar #\n### b# \n####### no",
         "(H1 \"foo\") (H2 \"bar\") (H3 \"b#\") (P \"####### no\")"},
        {"heading of one closing run is empty", "# #", "(H1)"},
        {"atx needs a space", "#x", "(P \"#x\")"},
        {"permissive atx needs none", "#x", "(H1 \"x\")", PARSE_PERMISSIVE_ATX_HEADINGS},
        {"setext levels", "Foo\n---\nbar\n===", "(H2 \"Foo\") (H1 \"bar\")"},
        {"setext over two lines", "a\nb\n===", "(H1 \"a\" / \"b\")"},
        {"definition before a setext underline", "[x]: /u\n===", "(P \"===\")"},
        {"definition consumed, heading keeps the rest", "[x]: /u\nbar\n---", "(H2 \"bar\")"},
        {"thematic breaks", "***\n---\n___\n - - -", "(HR) (HR) (HR) (HR)"},
        {"two markers are no thematic break", "--\n**", "(P \"--\" / \"**\")"},
        {"indented code drops trailing blank lines", "    a\n      \n    b\n\n\n",
         "(CODE code:\"a\\n  \\nb\\n\")"},
        {"indented code cannot interrupt a paragraph", "a\n    b", "(P \"a\" / \"b\")"},
        {"paragraph after indented code", "    foo\nbar", "(CODE code:\"foo\\n\") (P \"bar\")"},
        {"no indented code with the flag", "        x", "(P \"x\")", PARSE_NO_INDENTED_CODE},
        {"unclosed fence runs to the end", "```\na", "(CODE '`' code:\"a\\n\")"},
        {"closing fence followed by spaces and a tab closes", "~~~\na\n~~~ \t\nb",
         "(CODE '~' code:\"a\\n\") (P \"b\")"},
        {"shorter run does not close", "````\n```\n````", "(CODE '`' code:\"```\\n\")"},
        {"backtick in a backtick info string", "```a`b\n", "(P \"```a`b\")"},
        {"backtick in a tilde info string", "~~~a`b\nx",
         "(CODE '~' info=\"a`b\" lang=\"a`b\" code:\"x\\n\")"},
        {"fence indentation is removed from content", "  ```\n   a\n  b\n    c\n```",
         "(CODE '`' code:\" a\\nb\\n  c\\n\")"},
        {"line endings", "\r\nfoo\r\nbar\rbaz\n", "(P \"foo\" / \"bar\" / \"baz\")"},
        {"trailing blanks are outside the line (two spaces: a hard break)", "a  \nb\t",
         "(P \"a\" // \"b\")"},
        {"one trailing space is outside the line", "a \nb\t", "(P \"a\" / \"b\")"},
    };
    run_cases(cases, std::size(cases));
}

// The type numbers in the row names are the start conditions for HTML blocks in the CommonMark
// specification.
TEST(BlockHtml, StartAndEndConditions) {
    // In the comment row the opener's dashes also serve the closing arrow, so the block is over on
    // its first line and x is a paragraph. Three columns of indentation still let a div interrupt
    // a paragraph and are kept in the HTML; with four the tag becomes inline HTML and loses them.
    // The blank that ends the div inside an item also lies between two items, so it has to loosen
    // the list as well.
    static const NamedCase cases[] = {
        {"type 6 ends at a blank line", "<div>\na\n\nb", "(HTML html:\"<div>\\na\\n\") (P \"b\")"},
        {"type 1 keeps blank lines and its end line", "<pre>\n\n</pre>\nx",
         "(HTML html:\"<pre>\\n\\n</pre>\\n\") (P \"x\")"},
        {"comment closed on its first line", "<!-->\nx", "(HTML html:\"<!-->\\n\") (P \"x\")"},
        {"type 7 starts a block", "<a href=\"x\">\nb\n\nc",
         "(HTML html:\"<a href=\\\"x\\\">\\nb\\n\") (P \"c\")"},
        {"type 7 does not interrupt a paragraph", "p\n<a href=\"x\">",
         "(P \"p\" / html:\"<a href=\\\"x\\\">\")"},
        {"indentation is kept", "  <div>\n  x", "(HTML html:\"  <div>\\n  x\\n\")"},
        {"four columns of indentation continue a paragraph instead", "para\n    <div>",
         "(P \"para\" / html:\"<div>\")"},
        {"three columns of indentation start a block after a paragraph", "para\n   <div>",
         "(P \"para\") (HTML html:\"   <div>\\n\")"},
        {"no html blocks with the flag: inline raw HTML instead", "<div>", "(P html:\"<div>\")",
         PARSE_NO_HTML_BLOCKS},
        {"blank line ending html in a list keeps the list loose", "- <div>\n\n- b",
         "(UL '-' loose (LI (HTML html:\"<div>\\n\")) (LI (P \"b\")))"},
    };
    run_cases(cases, std::size(cases));
}

TEST(BlockDocument, EmptyAndBlank) {
    EXPECT_EQ(sink_compact("", 0), "");
    EXPECT_EQ(sink_compact("\n\n  \n", 0), "");
    // The compact dump leaves out the document node, so the events are checked too: even empty
    // input must produce one enter and one leave.
    RecordingSink sink;
    EXPECT_EQ(sink_parse(&sink, "", 0, SinkOptions{}), 0);
    // A fatal check, because the two reads below would run past the vector if fewer events were
    // recorded.
    ASSERT_EQ(sink.lines.size(), 2u);
    EXPECT_EQ(sink.lines[0], "enter DOC");
    EXPECT_EQ(sink.lines[1], "leave DOC");
}

}  // namespace
