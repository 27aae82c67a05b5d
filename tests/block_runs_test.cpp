// Runs of lines filed without the per-line analysis (code lines of a fence,
// HTML blocks up to their terminator, paragraph continuations, empty lines):
// each row is a line shape the run must file as analyse_line would, or hand
// back to it.
#include <gtest/gtest.h>

#include "support/cases.h"
#include "support/sink.h"

namespace {

// Parses documents whose lines can be filed in runs and compares the resulting block tree with the
// expected one. Each test takes one place where a run can start or go on: fenced code, HTML
// blocks, paragraph text, the line after a blank, empty lines, list items and rules behind a parse
// flag. Many rows place an ordinary line beside one that must end the run, so a run that goes too
// far or stops too early changes the tree. Rows without a fourth value use the default flags.
TEST(BlockRuns, FencedCodeLines) {
    // At most the opener's indentation comes off each line: with an opener at 2 columns, "    a"
    // keeps two spaces, " b" loses its only one and "c" loses none. A tab that straddles that
    // limit is split: it spans 4 columns, 2 are removed and 2 come out as spaces. A line closes
    // the fence only with the same character, a long enough run and less than four columns of
    // indentation. In the list row, " b" falls short of the item's content column, so it ends both
    // item and fence.
    static const NamedCase cases[] = {
        {"opener indentation is taken off each line", "  ```\n    a\n b\nc\n  ```",
         "(CODE '`' code:\"  a\\nb\\nc\\n\")"},
        {"a tab inside the opener's indentation", "  ```\n\tx\n```", "(CODE '`' code:\"  x\\n\")"},
        {"a tab past the opener's indentation is kept", "```\n\t\tx\n```",
         "(CODE '`' code:\"\\t\\tx\\n\")"},
        {"a fence character that does not close", "```\n``\n`x\n~~~\n```",
         "(CODE '`' code:\"``\\n`x\\n~~~\\n\")"},
        {"a closer indented four columns is code", "```\n    ```\n```",
         "(CODE '`' code:\"    ```\\n\")"},
        {"blank lines with whitespace", "```\n\n   \n\t\n```",
         "(CODE '`' code:\"\\n   \\n\\t\\n\")"},
        {"CRLF and CR line ends", "```\r\na\r\nb\rc\r```\r\nx",
         "(CODE '`' code:\"a\\nb\\nc\\n\") (P \"x\")"},
        {"the document ends inside the fence", "~~~\na\n", "(CODE '~' code:\"a\\n\")"},
        {"code inside a list item is analysed per line", "- ```\n  a\n b\n",
         "(UL '-' tight (LI (CODE '`' code:\"a\\n\"))) (P \"b\")"},
    };
    run_cases(cases, std::size(cases));
}

TEST(BlockRuns, HtmlBlockLines) {
    // The kind of opener decides the end. Comments, <?, CDATA and <pre> run across blank lines and
    // list marks until their terminator, and the whole line holding it belongs to the block, so "
    // c" after --> is kept. A <div> block stops at the blank line instead and leaves it out.
    // Without a terminator the block takes the rest of the document, and a line end is added after
    // the last line.
    static const NamedCase cases[] = {
        {"comment over blank lines, terminator line kept whole", "<!-- a\n\n  b\n--> c\nd",
         "(HTML html:\"<!-- a\\n\\n  b\\n--> c\\n\") (P \"d\")"},
        {"indentation of body lines is kept", "<?\n\t  x\n?>",
         "(HTML html:\"<?\\n\\t  x\\n?>\\n\")"},
        {"raw text block ends at its closing tag", "<pre>\n- a\n</pre>\n- b",
         "(HTML html:\"<pre>\\n- a\\n</pre>\\n\") (UL '-' tight (LI \"b\"))"},
        {"unterminated block runs to the end", "<![CDATA[\nx\n\ny",
         "(HTML html:\"<![CDATA[\\nx\\n\\ny\\n\")"},
        {"block tag block still ends at a blank line", "<div>\na\n\nb",
         "(HTML html:\"<div>\\na\\n\") (P \"b\")"},
    };
    run_cases(cases, std::size(cases));
}

TEST(BlockRuns, ParagraphLines) {
    // In the expected strings / is a soft break and // a hard one. Indented code can't interrupt a
    // paragraph, so a line at four columns is still text. Lazy lines may lack any of the open
    // containers' marks: in "> > a\n> b\nc" the second line lacks one quote mark and the third
    // both, yet all three form one paragraph. An underline such as === changes lines already
    // filed, making "a" and "b" one heading. A leading reference definition leaves the paragraph
    // but still resolves the later [x].
    static const NamedCase cases[] = {
        {"whitespace is trimmed, two trailing spaces break", "a\n   b  \n\tc",
         "(P \"a\" / \"b\" // \"c\")"},
        {"four columns continue the paragraph", "a\n    b", "(P \"a\" / \"b\")"},
        {"a line another rule claims ends the run", "a\nb\n===\nc", "(H1 \"a\" / \"b\") (P \"c\")"},
        {"a list mark interrupts", "a\nb\n- c", "(P \"a\" / \"b\") (UL '-' tight (LI \"c\"))"},
        {"a line of spaces ends the paragraph", "a\nb\n  \nc", "(P \"a\" / \"b\") (P \"c\")"},
        {"reference definitions at the start are taken", "[x]: /u\nb\nc\n\n[x]",
         "(P \"b\" / \"c\") (P {A href=\"/u\" \"x\"})"},
        {"continuation inside a list item", "- a\n  b\n  c\n- d",
         "(UL '-' tight (LI \"a\" / \"b\" / \"c\") (LI \"d\"))"},
        {"lazy continuation lines", "> - a\nb\n> c\n  d",
         "(QUOTE (UL '-' tight (LI \"a\" / \"b\" / \"c\" / \"d\")))"},
        {"a quote mark the line lacks ends nothing", "> > a\n> b\nc",
         "(QUOTE (QUOTE (P \"a\" / \"b\" / \"c\")))"},
        {"a bullet after the quote mark opens an item", "> a\n> b\n> - c",
         "(QUOTE (P \"a\" / \"b\") (UL '-' tight (LI \"c\")))"},
        {"deep indentation in an item continues it", "1. a\n         b",
         "(OL start=1 '.' tight (LI \"a\" / \"b\"))"},
    };
    run_cases(cases, std::size(cases));
}

TEST(BlockRuns, BlockStartsAfterABlank) {
    // After a blank there is no paragraph to continue, so the first characters decide the block. A
    // backtick fence may not have a backtick in its info string, which turns "``` `x`" into text,
    // while a ~~~ fence may. A closing run of # counts only after a space and at the end of the
    // line: "# b#" keeps its last #, "## c ##x" keeps all of it, and "# #" is an empty heading.
    // The permissive flag waives both spaces, so "#b#" gives "b". Seven # are text. With front
    // matter on, a --- that isn't on the first line remains a break or an underline.
    static const NamedCase cases[] = {
        {"paragraph after a blank, indented and with trailing blanks", "a\n\n   b \t\nc",
         "(P \"a\") (P \"b\" / \"c\")"},
        {"fence opener after a blank keeps its info string", "a\n\n  ~~~ py `x`\n  b\n  ~~~",
         "(P \"a\") (CODE '~' info=\"py `x`\" lang=\"py\" meta=\"`x`\" code:\"b\\n\")"},
        {"a backtick in the info string makes text", "a\n\n``` `x`\nb",
         "(P \"a\") (P \"``` \" {CODE code:\"x\"} / \"b\")"},
        {"two backticks are text", "a\n\n``b\n", "(P \"a\") (P \"``b\")"},
        {"a fence opener first in the document with front matter on",
         "```\n---\n```\n---\nx: 1\n---", "(CODE '`' code:\"---\\n\") (HR) (H2 \"x: 1\")",
         PARSE_FRONTMATTER},
        {"front matter still opens the document", "---\nx: 1\n---\n\na",
         "(FRONTMATTER \"x: 1\\n\") (P \"a\")", PARSE_FRONTMATTER},
        {"a paragraph first in the document closes the front matter", "a\n\n---\nx\n---",
         "(P \"a\") (HR) (H2 \"x\")", PARSE_FRONTMATTER},
        {"ATX headings after a blank", "a\n\n# b #\n\n## c ##x\n\n###### d\n\n####### e",
         "(P \"a\") (H1 \"b\") (H2 \"c ##x\") (H6 \"d\") (P \"####### e\")"},
        {"a closing run needs a space before it", "x\n\n# b# \n\n#\t#\n\n# #",
         "(P \"x\") (H1 \"b#\") (H1) (H1)"},
        {"a hash without a space is text, unless permissive", "x\n\n#5\n\n#b#",
         "(P \"x\") (P \"#5\") (P \"#b#\")"},
        {"permissive headings", "x\n\n#5\n\n#b#", "(P \"x\") (H1 \"5\") (H1 \"b\")",
         PARSE_PERMISSIVE_ATX_HEADINGS},
        {"a line after a heading starts a block", "x\n\n# a\nb\n```\nc",
         "(P \"x\") (H1 \"a\") (P \"b\") (CODE '`' code:\"c\\n\")"},
        {"a closing fence, then a paragraph at once", "```\n``` x\n```\nfoo\n",
         "(CODE '`' code:\"``` x\\n\") (P \"foo\")"},
        {"HTML blocks after a blank", "x\n\n<!-- a -->\n\n  <div>\nb\n\n<a href=\"u\">\n\n<3 c",
         "(P \"x\") (HTML html:\"<!-- a -->\\n\") (HTML html:\"  <div>\\nb\\n\") "
         "(HTML html:\"<a href=\\\"u\\\">\\n\") (P \"<3 c\")"},
        {"no HTML blocks with the flag", "x\n\n<div>", "(P \"x\") (P html:\"<div>\")",
         PARSE_NO_HTML_BLOCKS},
        {"an empty line after a comment's terminator", "<!--\n-->\n\n\na",
         "(HTML html:\"<!--\\n-->\\n\") (P \"a\")"},
    };
    run_cases(cases, std::size(cases));
}

TEST(BlockRuns, EmptyLines) {
    // In the first row the bytes after "# b\n" are \r\n, \r and \r, which make three empty lines:
    // a pair counts once and a lone \r counts by itself. Empty lines don't end a list item; "  b"
    // reaches the item's content column, so it joins the item and makes the list loose.
    static const NamedCase cases[] = {
        {"empty lines between blocks", "a\n\n\n\n# b\n\r\n\r\rc", "(P \"a\") (H1 \"b\") (P \"c\")"},
        {"empty lines inside a list keep it open", "- a\n\n\n  b",
         "(UL '-' loose (LI (P \"a\") (P \"b\")))"},
        {"empty lines after a closed fence", "```\n```\n\n\nx", "(CODE '`') (P \"x\")"},
    };
    run_cases(cases, std::size(cases));
}

TEST(BlockRuns, ListItemLines) {
    // A loose list wraps item text in P, a tight one doesn't. Only a blank between two items, or
    // between blocks of one item, loosens a list; one at the end of the document, or before a
    // different bullet that starts a new list, doesn't. In the nested row the blank lies between b
    // and c, so the inner list is loose and the outer stays tight. A blank can't be judged when it
    // is met, since the next line decides.
    static const NamedCase cases[] = {
        {"sibling items stay tight", "- a\n- b \n- c",
         "(UL '-' tight (LI \"a\") (LI \"b\") (LI \"c\"))"},
        {"a blank between items loosens the list", "* a\n\n* b\n* c",
         "(UL '*' loose (LI (P \"a\")) (LI (P \"b\")) (LI (P \"c\")))"},
        {"a blank at the end keeps the list tight", "+ a\n+ b\n\n",
         "(UL '+' tight (LI \"a\") (LI \"b\"))"},
        {"another bullet starts a new list", "- a\n* b\n\n+ c",
         "(UL '-' tight (LI \"a\")) (UL '*' tight (LI \"b\")) (UL '+' tight (LI \"c\"))"},
        {"a blank, then text below the item ends the list", "- a\n\nb",
         "(UL '-' tight (LI \"a\")) (P \"b\")"},
        {"item text opening a block or a task box takes the rules",
         "- a\n- [ ] b\n- ``c``\n- `d`\n- ***",
         "(UL '-' tight (LI \"a\") (LI \"[ ] b\") (LI {CODE code:\"c\"}) (LI {CODE code:\"d\"}) "
         "(LI (HR)))"},
        {"a blank in a nested list loosens the inner list only", "- a\n  - b\n\n  - c\n- d",
         "(UL '-' tight (LI \"a\" (UL '-' loose (LI (P \"b\")) (LI (P \"c\")))) (LI \"d\"))"},
        {"a blank inside a quote in an item", "- > a\n\n- b",
         "(UL '-' loose (LI (QUOTE (P \"a\"))) (LI (P \"b\")))"},
        {"a blank of spaces, then an item", "- a\n  \n- b",
         "(UL '-' loose (LI (P \"a\")) (LI (P \"b\")))"},
        {"two blanks, then an item", "- a\n\n\n- b",
         "(UL '-' loose (LI (P \"a\")) (LI (P \"b\")))"},
        {"CRLF line ends", "- a\r\n\r\n- b\r\n", "(UL '-' loose (LI (P \"a\")) (LI (P \"b\")))"},
    };
    run_cases(cases, std::size(cases));
}

// A rule that needs a parse flag (footnote definitions, at "[") is seen by
// every run that files lines without the rules while the flag is set, and
// leaves its byte to paragraph text without it.
TEST(BlockRuns, FlagGatedRuleStart) {
    // With the flag, a definition interrupts a paragraph and its content moves to the FOOTNOTES at
    // the end, so an item holding only a definition is left empty. Without it, "[^1]: n" is an
    // ordinary reference definition, which can't interrupt a paragraph: straight after text it
    // stays text, after a blank it defines the link "^1". In the task rows the flag also decides
    // the box: as a definition the second line gives the box no text, so "[ ]" stays literal,
    // while as lazy text it makes the box a task at offset 3.
    static const NamedCase cases[] = {
        {"after paragraph text", "a[^1]\n[^1]: n",
         "(P \"a\" {FNREF 1.1 label=\"1\"}) (FOOTNOTES count=1 (FOOTNOTE 1 refs=1 label=\"1\" (P "
         "\"n\")))",
         PARSE_FOOTNOTES},
        {"after paragraph text, no flag", "a[^1]\n[^1]: n", "(P \"a[^1]\" / \"[^1]: n\")"},
        {"after a blank", "a[^1]\n\n[^1]: n",
         "(P \"a\" {FNREF 1.1 label=\"1\"}) (FOOTNOTES count=1 (FOOTNOTE 1 refs=1 label=\"1\" (P "
         "\"n\")))",
         PARSE_FOOTNOTES},
        {"after a blank, no flag", "a[^1]\n\n[^1]: n", "(P \"a\" {A href=\"n\" \"^1\"})"},
        {"as a sibling item's text", "- a[^1]\n- [^1]: n",
         "(UL '-' tight (LI \"a\" {FNREF 1.1 label=\"1\"}) (LI)) (FOOTNOTES count=1 (FOOTNOTE 1 "
         "refs=1 label=\"1\" (P \"n\")))",
         PARSE_FOOTNOTES},
        {"as a sibling item's text, no flag", "- a[^1]\n- [^1]: n",
         "(UL '-' tight (LI \"a\" {A href=\"n\" \"^1\"}) (LI))"},
        {"as a nested sibling item's text", "> - a[^1]\n> - [^1]: n",
         "(QUOTE (UL '-' tight (LI \"a\" {FNREF 1.1 label=\"1\"}) (LI))) (FOOTNOTES count=1 "
         "(FOOTNOTE 1 refs=1 label=\"1\" (P \"n\")))",
         PARSE_FOOTNOTES},
        {"in a list item's paragraph", "- a[^1]\n  [^1]: n",
         "(UL '-' tight (LI \"a\" {FNREF 1.1 label=\"1\"})) (FOOTNOTES count=1 (FOOTNOTE 1 refs=1 "
         "label=\"1\" (P \"n\")))",
         PARSE_FOOTNOTES},
        {"after a task box", "- [ ]\n[^1]: n\n\nb[^1]",
         "(UL '-' tight (LI \"[ ]\")) (P \"b\" {FNREF 1.1 label=\"1\"}) (FOOTNOTES count=1 "
         "(FOOTNOTE 1 refs=1 label=\"1\" (P \"n\")))",
         PARSE_FOOTNOTES | PARSE_TASK_LISTS},
        {"after a task box, no flag", "- [ ]\n[^1]: n",
         "(UL '-' tight (LI task=' '@3 / \"[^1]: n\"))", PARSE_TASK_LISTS},
    };
    run_cases(cases, std::size(cases));
}

}  // namespace
