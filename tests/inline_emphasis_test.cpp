// Emphasis, strong emphasis, underline and strikethrough pairing: run
// splitting, the multiple-of-3 rule, flanking, and the flags that change them.
#include <gtest/gtest.h>

#include "parser/parser.h"
#include "support/cases.h"
#include "support/sink.h"

namespace {

// Each row gives a whole document, its flags and the compact form of the callbacks, where braces
// nest as the spans do. Leftover marks stay on the outer side of a pair: "**foo*" uses the inner
// star of its opener, so the spare one is text before the EM.
TEST(InlineEmphasis, Pairs) {
    // The multiple-of-3 rule does not refuse runs that are both multiples of 3: in
    // "foo******bar*********baz" the runs of 6 and 9 pair, three STRONG use up six stars on each
    // side, and "***" is left as text. The no-break space row splits its literals because a hex
    // escape takes in every hex digit after it, so the "a" would become part of "\xa0".
    static const Case cases[] = {
        {"*foo**", 0, "(P {EM \"foo\"} \"*\")"},
        {"**foo*", 0, "(P \"*\" {EM \"foo\"})"},
        {"***foo***", 0, "(P {EM {STRONG \"foo\"}})"},
        {"****a****", 0, "(P {STRONG {STRONG \"a\"}})"},
        {"***foo* bar**", 0, "(P {STRONG {EM \"foo\"} \" bar\"})"},
        {"*foo**bar**baz*", 0, "(P {EM \"foo\" {STRONG \"bar\"} \"baz\"})"},
        {"*foo**bar*", 0, "(P {EM \"foo**bar\"})"},  // 1 + 2 is a multiple of 3
        {"foo***bar***baz", 0, "(P \"foo\" {EM {STRONG \"bar\"}} \"baz\")"},
        {"foo******bar*********baz", 0,
         "(P \"foo\" {STRONG {STRONG {STRONG \"bar\"}}} \"***baz\")"},
        {"*(*foo*)*", 0, "(P {EM \"(\" {EM \"foo\"} \")\"})"},
        {"foo*bar*", 0, "(P \"foo\" {EM \"bar\"})"},
        {"foo_bar_", 0, "(P \"foo_bar_\")"},
        {"foo_bar_baz", 0, "(P \"foo_bar_baz\")"},
        {"_foo_bar", 0, "(P \"_foo_bar\")"},
        {"a ** b", 0, "(P \"a ** b\")"},
        {"*a _b* c_", 0, "(P {EM \"a _b\"} \" c_\")"},
        {"**a *b* c**", 0, "(P {STRONG \"a \" {EM \"b\"} \" c\"})"},
        {"*\xc2\xa0"
         "a\xc2\xa0*",
         0,
         "(P \"*\xc2\xa0"
         "a\xc2\xa0*\")"},  // NBSP is whitespace
        {"\xe2\x80\x9c*a*\xe2\x80\x9d", 0, "(P \"\xe2\x80\x9c\" {EM \"a\"} \"\xe2\x80\x9d\")"},
    };
    run_cases(cases, std::size(cases));
}

TEST(InlineEmphasis, UnderlineAndStrikethrough) {
    // With the underline flag each underscore makes its own U, so "__a__" nests two and gives no
    // STRONG. Strikethrough needs runs of equal length, one or two. Where "*" and "~" pairs cross,
    // the one that closes first wins and the other's marks become text.
    static const Case cases[] = {
        {"_a_ *a* __a__", PARSE_UNDERLINE, "(P {U \"a\"} \" \" {EM \"a\"} \" \" {U {U \"a\"}})"},
        {"__a__", 0, "(P {STRONG \"a\"})"},
        {"~a~ and ~~b~~", PARSE_STRIKETHROUGH, "(P {DEL \"a\"} \" and \" {DEL \"b\"})"},
        {"~a~~", PARSE_STRIKETHROUGH, "(P \"~a~~\")"},
        {"~~a~", PARSE_STRIKETHROUGH, "(P \"~~a~\")"},
        {"a~b~", PARSE_STRIKETHROUGH, "(P \"a\" {DEL \"b\"})"},
        {"x ~~~a~~~", PARSE_STRIKETHROUGH, "(P \"x ~~~a~~~\")"},
        {"~a~", 0, "(P \"~a~\")"},
        {"*~a*~", PARSE_STRIKETHROUGH, "(P {EM \"~a\"} \"~\")"},
        {"~*a~*", PARSE_STRIKETHROUGH, "(P {DEL \"*a\"} \"*\")"},
    };
    run_cases(cases, std::size(cases));
}

// "~" runs follow the flanking rules of "*": a left-flanking run opens, a
// right-flanking one closes, whatever letters stand beside them.
TEST(InlineEmphasis, StrikethroughFlanking) {
    // In "a ~~b ~~ c~~" the middle run has blanks on both sides and can neither open nor close, so
    // the first run pairs with the last. In "*a~*b" the flag decides: as plain punctuation before
    // the second star, "~" keeps that star from closing in front of "b".
    static const Case cases[] = {
        {"H~2~O", PARSE_STRIKETHROUGH, "(P \"H\" {DEL \"2\"} \"O\")"},
        {"~~a~~b", PARSE_STRIKETHROUGH, "(P {DEL \"a\"} \"b\")"},
        {"cp ~/x ~/y", PARSE_STRIKETHROUGH, "(P \"cp ~/x ~/y\")"},
        {"a ~ b ~ c", PARSE_STRIKETHROUGH, "(P \"a ~ b ~ c\")"},
        {"~~ ~~", PARSE_STRIKETHROUGH, "(P \"~~ ~~\")"},
        {"costs ~ 5 to ~ 10", PARSE_STRIKETHROUGH, "(P \"costs ~ 5 to ~ 10\")"},
        {"a ~~b ~~ c~~", PARSE_STRIKETHROUGH, "(P \"a \" {DEL \"b ~~ c\"})"},
        {"see ~/.bashrc and ~x~", PARSE_STRIKETHROUGH, "(P \"see ~/.bashrc and \" {DEL \"x\"})"},
        {"~a ~", PARSE_STRIKETHROUGH, "(P \"~a ~\")"},
        // A "~" beside a "*" or "_" run is a delimiter, not punctuation.
        {"*a~*b", PARSE_STRIKETHROUGH, "(P {EM \"a~\"} \"b\")"},
        {"**r~**o", PARSE_STRIKETHROUGH, "(P {STRONG \"r~\"} \"o\")"},
        {"*a~*b", 0, "(P \"*a~*b\")"},
        {"a~_b_", PARSE_STRIKETHROUGH, "(P \"a~\" {EM \"b\"})"},
        {"a_~b~_c", PARSE_STRIKETHROUGH, "(P \"a_\" {DEL \"b\"} \"_c\")"},
    };
    run_cases(cases, std::size(cases));
}

TEST(InlineEmphasis, AcrossLines) {
    // An opener stays open across a soft break, and the break is reported inside the span.
    EXPECT_EQ(sink_compact("*a\nb*", 0), "(P {EM \"a\" / \"b\"})");
    // A run at a line end has whitespace after it.
    EXPECT_EQ(sink_compact("a*\n*b", 0), "(P \"a*\" / \"*b\")");
}

}  // namespace
