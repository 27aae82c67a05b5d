// Emphasis, strong emphasis, underline and strikethrough pairing: run
// splitting, the multiple-of-3 rule, flanking, and the flags that change them.
#include <gtest/gtest.h>

#include "parser/parser.h"
#include "support/sink.h"

namespace {

// Checks how delimiter runs pair up by parsing short inputs and comparing the compact result as a
// whole, so leftover delimiters must show up as text in the right place. Each row of a table is
// one such input with its parser flags and expected string; the tests loop over their own table.
// The strings carry no length, so an input with a NUL byte cannot be a row.
struct Case {
    const char* input;
    uint32_t flags;
    const char* expected;
};

// The multiple-of-3 rule applies only if one of the runs can both open and close. In "*foo**" the
// last run can only close, so 1 + 2 still pairs and one star is left over. In "foo***bar***baz"
// the sum is 6, but both lengths are themselves multiples of 3, which is allowed.
TEST(InlineEmphasis, Pairs) {
    // The NBSP literals are split before "a" because the letter is a hex digit and would otherwise
    // become part of the \xa0 escape.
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
        {"*\xc2\xa0" "a\xc2\xa0*", 0, "(P \"*\xc2\xa0" "a\xc2\xa0*\")"},  // NBSP is whitespace
        {"\xe2\x80\x9c*a*\xe2\x80\x9d", 0, "(P \"\xe2\x80\x9c\" {EM \"a\"} \"\xe2\x80\x9d\")"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sink_compact(c.input, c.flags), c.expected) << "input: " << c.input;
}

// With the underline flag each "_" pairs singly, so "__a__" is two nested U and not STRONG. Tilde
// runs pair only at equal length, one or two. Where pairs cross, the one that closes first wins
// and the other's delimiters become text.
TEST(InlineEmphasis, UnderlineAndStrikethrough) {
    static const Case cases[] = {
        {"_a_ *a* __a__", PARSE_UNDERLINE, "(P {U \"a\"} \" \" {EM \"a\"} \" \" {U {U \"a\"}})"},
        {"__a__", 0, "(P {STRONG \"a\"})"},
        {"~a~ and ~~b~~", PARSE_STRIKETHROUGH, "(P {DEL \"a\"} \" and \" {DEL \"b\"})"},
        {"~a~~", PARSE_STRIKETHROUGH, "(P \"~a~~\")"},
        {"~~a~", PARSE_STRIKETHROUGH, "(P \"~~a~\")"},
        {"a~b~", PARSE_STRIKETHROUGH, "(P \"a~b~\")"},
        {"x ~~~a~~~", PARSE_STRIKETHROUGH, "(P \"x ~~~a~~~\")"},
        {"~a~", 0, "(P \"~a~\")"},
        {"*~a*~", PARSE_STRIKETHROUGH, "(P {EM \"~a\"} \"~\")"},
        {"~*a~*", PARSE_STRIKETHROUGH, "(P {DEL \"*a\"} \"*\")"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sink_compact(c.input, c.flags), c.expected) << "input: " << c.input;
}

TEST(InlineEmphasis, AcrossLines) {
    EXPECT_EQ(sink_compact("*a\nb*", 0), "(P {EM \"a\" / \"b\"})");
    // A run at a line end has whitespace after it.
    EXPECT_EQ(sink_compact("a*\n*b", 0), "(P \"a*\" / \"*b\")");
}

}  // namespace
