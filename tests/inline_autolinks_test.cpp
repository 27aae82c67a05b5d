// Inline raw HTML, "<" autolinks and the permissive URL, e-mail and www
// autolinks through the whole parser.
#include <gtest/gtest.h>

#include <string>

#include "parser/parser.h"
#include "support/cases.h"
#include "support/sink.h"

namespace {

// Runs Markdown text through the parser and compares the compact string that sink_compact returns
// with an expected one, so a misplaced text boundary fails a case just as a missing link does. A
// table row holds the input, the parser flags and that string, and run_cases works through the
// rows. Quoted strings in the result are plain text, an html: prefix marks raw HTML, and an A node
// marked autolink is a link made from its own text.
constexpr uint32_t URL = PARSE_PERMISSIVE_URL_AUTOLINKS;
constexpr uint32_t EMAIL = PARSE_PERMISSIVE_EMAIL_AUTOLINKS;
constexpr uint32_t WWW = PARSE_PERMISSIVE_WWW_AUTOLINKS;
// Inputs that must stay text with this set are refused for their form, not because a flag is
// missing.
constexpr uint32_t ALL = URL | EMAIL | WWW;

// The leading "x " keeps a construct inside a paragraph: at the start of a line "<!--" or "<?"
// would open an HTML block instead. Unfinished constructs, such as a comment without its end, fall
// back to plain text.
TEST(InlineAutolinks, RawHtml) {
    static const Case cases[] = {
        {"x <a href=\"x\"> y", 0, "(P \"x \" html:\"<a href=\\\"x\\\">\" \" y\")"},
        {"x <a href=\"x\"> y", PARSE_NO_HTML_SPANS, "(P \"x <a href=\\\"x\\\"> y\")"},
        {"x <a\nhref='y'>", 0, "(P \"x \" html:\"<a\\nhref='y'>\")"},
        {"x <!-- a -->", 0, "(P \"x \" html:\"<!-- a -->\")"},
        {"x <!--> <!--->", 0, "(P \"x \" html:\"<!-->\" \" \" html:\"<!--->\")"},
        {"x <!-- a\nb -->", 0, "(P \"x \" html:\"<!-- a\\nb -->\")"},
        {"x <?php x ?>", 0, "(P \"x \" html:\"<?php x ?>\")"},
        {"x <!DOCTYPE html>", 0, "(P \"x \" html:\"<!DOCTYPE html>\")"},
        {"x <![CDATA[a]]>", 0, "(P \"x \" html:\"<![CDATA[a]]>\")"},
        {"x <!-- a", 0, "(P \"x <!-- a\")"},
        {"x <a b=>", 0, "(P \"x <a b=>\")"},
        // Nothing inside raw HTML is parsed, and it is never a link text end.
        {"x <b c='*a*'> [a](<c>)", 0, "(P \"x \" html:\"<b c='*a*'>\" \" \" {A href=\"c\" \"a\"})"},
        {"[a <b c=\"](d)\">", 0, "(P \"[a \" html:\"<b c=\\\"](d)\\\">\")"},
    };
    run_cases(cases, std::size(cases));
}

// A table row is scanned whole, then cell by cell: a comment left open in
// the second cell must not hide the complete one in the first.
TEST(InlineAutolinks, RawHtmlInTableCells) {
    EXPECT_EQ(sink_compact("| <!-- a --> | <!-- b |\n|-|-|", PARSE_TABLES),
              "(TABLE cols=2 body=0 (THEAD (TR (TH html:\"<!-- a -->\") (TH \"<!-- b\"))))");
    // The row is cut at its pipes before raw HTML is looked for.
    EXPECT_EQ(sink_compact("| <?a?> | <?b |\n|-|-|\n| <?c | d?> |", PARSE_TABLES),
              "(TABLE cols=2 body=1 (THEAD (TR (TH html:\"<?a?>\") (TH \"<?b\"))) "
              "(TBODY (TR (TD \"<?c\") (TD \"d?>\"))))");
}

// A scheme starts with a letter and has at least two characters, so "<ab:>" links and "<1a:b>"
// does not. "<a b:c>" is a valid tag with an attribute named b:c, hence raw HTML. The domain
// labels of an address may not be empty or have a hyphen at either end.
TEST(InlineAutolinks, AngleBracketAutolinks) {
    static const Case cases[] = {
        {"<https://a.example/c?d>", 0,
         "(P {A href=\"https://a.example/c?d\" autolink \"https://a.example/c?d\"})"},
        {"<ab:>", 0, "(P {A href=\"ab:\" autolink \"ab:\"})"},
        {"<a b:c> <1a:b>", 0, "(P html:\"<a b:c>\" \" <1a:b>\")"},
        {"<a:b c>", 0, "(P \"<a:b c>\")"},
        {"<http://a\\b>", 0, "(P {A href=\"http://a\\\\b\" autolink \"http://a\\\\b\"})"},
        {"<foo@bar.example>", 0,
         "(P {A href=\"mailto:foo@bar.example\" autolink \"foo@bar.example\"})"},
        {"<foo@-bar.x> <foo@bar-.x> <foo@bar.>", 0, "(P \"<foo@-bar.x> <foo@bar-.x> <foo@bar.>\")"},
        {"<a+b@c.d>", 0, "(P {A href=\"mailto:a+b@c.d\" autolink \"a+b@c.d\"})"},
    };
    run_cases(cases, std::size(cases));
    // Scheme of 32 bytes is the longest; 33 is none.
    std::string s32(32, 'a'), s33(33, 'a');
    EXPECT_EQ(sink_compact("<" + s32 + ":x>", 0),
              "(P {A href=\"" + s32 + ":x\" autolink \"" + s32 + ":x\"})");
    // With 33 letters the scheme is too long, and the colon rules out a tag name as well, so the
    // input comes back as one text.
    EXPECT_EQ(sink_compact("<" + s33 + ":x>", 0), "(P \"<" + s33 + ":x>\")");
}

TEST(InlineAutolinks, PermissiveAutolinks) {
    static const Case cases[] = {
        {"Visit www.example.com.", WWW,
         "(P \"Visit \" {A href=\"http://www.example.com\" autolink \"www.example.com\"} \".\")"},
        // A domain needs no ".".
        {"www.example http://localhost", ALL,
         "(P {A href=\"http://www.example\" autolink \"www.example\"} \" \" {A "
         "href=\"http://localhost\" autolink \"http://localhost\"})"},
        {"(see https://a.example/?a=(b))", URL,
         "(P \"(see \" {A href=\"https://a.example/?a=(b)\" autolink "
         "\"https://a.example/?a=(b)\"} \")\")"},
        {"https://a.example/a_(b)", URL,
         "(P {A href=\"https://a.example/a_(b)\" autolink \"https://a.example/a_(b)\"})"},
        {"http://example.com:8080", URL,
         "(P {A href=\"http://example.com:8080\" autolink \"http://example.com:8080\"})"},
        {"http://a.example/b/ c", URL,
         "(P {A href=\"http://a.example/b/\" autolink \"http://a.example/b/\"} \" c\")"},
        {"ftp://a.b#top?", URL, "(P {A href=\"ftp://a.b#top\" autolink \"ftp://a.b#top\"} \"?\")"},
        {"*www.example.com*", WWW,
         "(P {EM {A href=\"http://www.example.com\" autolink \"www.example.com\"}})"},
        {"_www.example.com_", WWW,
         "(P {EM {A href=\"http://www.example.com\" autolink \"www.example.com\"}})"},
        {"a.b@example.com me@localhost", EMAIL,
         "(P {A href=\"mailto:a.b@example.com\" autolink \"a.b@example.com\"} \" me@localhost\")"},
        {"x.@example.com", EMAIL,
         "(P {A href=\"mailto:x.@example.com\" autolink \"x.@example.com\"})"},
        {"xhttp://a.example xwww.a.b", ALL, "(P \"xhttp://a.example xwww.a.b\")"},
        {"http://a.b", 0, "(P \"http://a.b\")"},
        {"`http://a.b`", URL, "(P {CODE code:\"http://a.b\"})"},
        {"[http://a.b x](u)", URL, "(P {A href=\"u\" \"http://a.b x\"})"},
    };
    run_cases(cases, std::size(cases));
}

// Bare links end at a blank or "<"; only what ends a sentence is left off:
// trailing punctuation, an entity-like "&x;", a ")" more than the "(".
TEST(InlineAutolinks, BareLinkExtent) {
    static const Case cases[] = {
        {"http://a.com/x*y", URL,
         "(P {A href=\"http://a.com/x*y\" autolink \"http://a.com/x*y\"})"},
        {"https://www.npmjs.com/package/@types/node", URL,
         "(P {A href=\"https://www.npmjs.com/package/@types/node\" autolink "
         "\"https://www.npmjs.com/package/@types/node\"})"},
        {"http://a.com/a,b", URL,
         "(P {A href=\"http://a.com/a,b\" autolink \"http://a.com/a,b\"})"},
        {"www.a.com)b", WWW, "(P {A href=\"http://www.a.com)b\" autolink \"www.a.com)b\"})"},
        {"www.a.com:8080/x", WWW,
         "(P {A href=\"http://www.a.com:8080/x\" autolink \"www.a.com:8080/x\"})"},
        {"http://a.b/\xe6\x97\xa5", URL,
         "(P {A href=\"http://a.b/\xe6\x97\xa5\" autolink \"http://a.b/\xe6\x97\xa5\"})"},
        {"www.commonmark.org/he<lp", WWW,
         "(P {A href=\"http://www.commonmark.org/he\" autolink \"www.commonmark.org/he\"} "
         "\"<lp\")"},
        {"www.a.b/q=c&hl;", WWW,
         "(P {A href=\"http://www.a.b/q=c\" autolink \"www.a.b/q=c\"} entity:\"&hl;\")"},
        {"Default: \"https://a.b\"", URL,
         "(P \"Default: \\\"\" {A href=\"https://a.b\" autolink \"https://a.b\"} \"\\\"\")"},
        {"http://a.com/x_ y", URL,
         "(P {A href=\"http://a.com/x\" autolink \"http://a.com/x\"} \"_ y\")"},
        {"http://a.com/_x_", URL,
         "(P {A href=\"http://a.com/_x\" autolink \"http://a.com/_x\"} \"_\")"},
        {"**http://a.com/x*y**", URL,
         "(P {STRONG {A href=\"http://a.com/x*y\" autolink \"http://a.com/x*y\"}})"},
        {"see http://a.com/`x`", URL,
         "(P \"see \" {A href=\"http://a.com/`x`\" autolink \"http://a.com/`x`\"})"},
        {"HTTP://a.com", URL, "(P {A href=\"HTTP://a.com\" autolink \"HTTP://a.com\"})"},
        {"www.x_y.io www.\xc3\xbc.co", WWW,
         "(P \"www.x_y.io \" {A href=\"http://www.\xc3\xbc.co\" autolink \"www.\xc3\xbc.co\"})"},
        {"http://- http://-.- http://.x http://-a.b", URL,
         "(P \"http://- http://-.- http://.x http://-a.b\")"},
        {"www.a.com_/x http://b_&", ALL, "(P \"www.a.com_/x http://b_&\")"},
        {"www.example.com_", WWW,
         "(P {A href=\"http://www.example.com\" autolink \"www.example.com\"} \"_\")"},
        {"~www.a.com [www.b.com", WWW,
         "(P \"~\" {A href=\"http://www.a.com\" autolink \"www.a.com\"} \" [www.b.com\")"},
        {"a\xc2\xa0www.a.com", WWW, "(P \"a\xc2\xa0www.a.com\")"},
        {"[see http://a.com] and", URL, "(P \"[see http://a.com] and\")"},
        {"[a](http://ok){x}", URL, "(P {A href=\"http://ok\" \"a\"} \"{x}\")"},
        // Brackets around a link are no link: what follows them is text.
        {"[[a](b)](http://c)", URL,
         "(P \"[\" {A href=\"b\" \"a\"} \"](\" {A href=\"http://c\" autolink \"http://c\"} \")\")"},
        {"[[r]](http://c)\n\n[r]: /u", URL,
         "(P \"[\" {A href=\"/u\" \"r\"} \"](\" {A href=\"http://c\" autolink \"http://c\"} "
         "\")\")"},
        // The destination is the text as it stands.
        {"http://a.b/x&amp;y", URL,
         "(P {A href=\"http://a.b/x&amp;y\" autolink \"http://a.b/x&amp;y\"})"},
    };
    run_cases(cases, std::size(cases));
}

// What follows "www." may be empty or punctuation alone: the link runs to a
// blank, less the punctuation that ends the sentence, and keeps at least
// "www". Only "www." at the very end of the block's text stays text. A URL
// still needs a host with a letter or digit.
TEST(InlineAutolinks, WwwWithoutDomain) {
    static const Case cases[] = {
        {"www.; x", WWW, "(P {A href=\"http://www\" autolink \"www\"} \".; x\")"},
        {"(www.)", WWW, "(P \"(\" {A href=\"http://www\" autolink \"www\"} \".)\")"},
        {"www. x", WWW, "(P {A href=\"http://www\" autolink \"www\"} \". x\")"},
        {"www.\nx", WWW, "(P {A href=\"http://www\" autolink \"www\"} \".\" / \"x\")"},
        {"www.&x;", WWW, "(P {A href=\"http://www\" autolink \"www\"} \".&x;\")"},
        {"www.-_", WWW, "(P {A href=\"http://www.-\" autolink \"www.-\"} \"_\")"},
        {"www.&x", WWW, "(P {A href=\"http://www.&x\" autolink \"www.&x\"})"},
        // Found whole before emphasis and code spans, as any bare link.
        {"www.*x*", WWW, "(P {A href=\"http://www.*x\" autolink \"www.*x\"} \"*\")"},
        {"*www.*", WWW, "(P {EM {A href=\"http://www\" autolink \"www\"} \".\"})"},
        {"www.`x`", WWW, "(P {A href=\"http://www.`x`\" autolink \"www.`x`\"})"},
        {"x www.", WWW, "(P \"x www.\")"},
        {"www.\n===", WWW, "(H1 \"www.\")"},
        // The "_" rule of the last two labels still holds, over the domain
        // the link keeps: a final "." or "_" before more of the link is the
        // domain's, one the link's end leaves out is not.
        {"www._a", WWW, "(P \"www._a\")"},
        {"www._*t", WWW, "(P \"www._*t\")"},
        {"www.a.b_\"c", WWW, "(P \"www.a.b_\\\"c\")"},
        {"www._.o.*x", WWW, "(P {A href=\"http://www._.o.*x\" autolink \"www._.o.*x\"})"},
        {"www.a.b_)", WWW, "(P {A href=\"http://www.a.b\" autolink \"www.a.b\"} \"_)\")"},
        {"http://a.b_*c http://x._.o.*y", URL,
         "(P \"http://a.b_*c \" {A href=\"http://x._.o.*y\" autolink \"http://x._.o.*y\"})"},
        {"www.; x", 0, "(P \"www.; x\")"},
        {"http://; http://-", URL, "(P \"http://; http://-\")"},
    };
    run_cases(cases, std::size(cases));
}

// E-mail addresses: letters, digits and ".-_+" before the "@", a domain
// with a "." after it that does not end in "-" or "_".
TEST(InlineAutolinks, BareEmail) {
    static const Case cases[] = {
        {"a_@x.io", EMAIL, "(P {A href=\"mailto:a_@x.io\" autolink \"a_@x.io\"})"},
        {"a..b@x.io", EMAIL, "(P {A href=\"mailto:a..b@x.io\" autolink \"a..b@x.io\"})"},
        {"mailto:x@a.io", EMAIL, "(P \"mailto:\" {A href=\"mailto:x@a.io\" autolink \"x@a.io\"})"},
        {"*x@a.io*", EMAIL, "(P {EM {A href=\"mailto:x@a.io\" autolink \"x@a.io\"}})"},
        {"x@a.com: now", EMAIL, "(P {A href=\"mailto:x@a.com\" autolink \"x@a.com\"} \": now\")"},
        {"a.b-c_d@a.b.", EMAIL,
         "(P {A href=\"mailto:a.b-c_d@a.b\" autolink \"a.b-c_d@a.b\"} \".\")"},
        {"a@b.c- a@b.c_ a@b", EMAIL, "(P \"a@b.c- a@b.c_ a@b\")"},
        {"a/x@a.io", EMAIL, "(P \"a/x@a.io\")"},
        // Emphasis is read first: what it leaves is the local part.
        {"_a_@x.io", EMAIL, "(P {EM \"a\"} \"@x.io\")"},
        {"_x a_@b.io", EMAIL, "(P {EM \"x a\"} \"@b.io\")"},
        {"_x_ a_b@c.io", EMAIL,
         "(P {EM \"x\"} \" \" {A href=\"mailto:a_b@c.io\" autolink \"a_b@c.io\"})"},
        {"a@b..io", EMAIL, "(P \"a@b..io\")"},
        {"make-fetch-happen@15.0.0 a@b.c0", EMAIL, "(P \"make-fetch-happen@15.0.0 a@b.c0\")"},
        {"y@.e", EMAIL, "(P {A href=\"mailto:y@.e\" autolink \"y@.e\"})"},
        {"[mail x@a.io](y)", EMAIL, "(P {A href=\"y\" \"mail x@a.io\"})"},
    };
    run_cases(cases, std::size(cases));
}

// The tag filter turns the "<" of a few tags into "&lt;" in raw HTML, inline
// and in blocks, in any case and as closing tags; other tags pass.
TEST(InlineAutolinks, TagFilter) {
    constexpr uint32_t F = PARSE_TAG_FILTER;
    static const Case cases[] = {
        {"a <script>x</SCRIPT>", F, "(P \"a \" html:\"&lt;script>\" \"x\" html:\"&lt;/SCRIPT>\")"},
        {"a <titles> <style/> <em>", F,
         "(P \"a \" html:\"<titles>\" \" \" html:\"&lt;style/>\" \" \" html:\"<em>\")"},
        {"<div>\n<xmp> <b>\n</div>", F, "(HTML html:\"<div>\\n&lt;xmp> <b>\\n</div>\\n\")"},
        // Lines before and after a block's filtered tag, and behind quote
        // marks, with several "<" on one line.
        {"> <!-- a\n> b\n> <i> <title>\n> c -->", F,
         "(QUOTE (HTML html:\"<!-- a\\nb\\n<i> &lt;title>\\nc -->\\n\"))"},
        {"a <script>", 0, "(P \"a \" html:\"<script>\")"},
    };
    run_cases(cases, std::size(cases));
}

TEST(InlineAutolinks, LongInputsComplete) {
    // Many comment openers without a terminator are searched once.
    std::string comments = repeat("<!--", 100000);
    // EXPECT_TRUE over a plain comparison keeps a failure from printing two strings of about
    // 400,000 bytes.
    EXPECT_TRUE(sink_compact("x " + comments, 0) == "(P \"x " + comments + "\")");
    std::string pis = repeat("<?", 100000);
    EXPECT_TRUE(sink_compact("x " + pis, 0) == "(P \"x " + pis + "\")");
    std::string urls = repeat("http://", 50000);
    EXPECT_EQ(sink_compact(urls, ALL).find("!!"), std::string::npos);
    std::string emails = repeat("a@", 50000);
    // After an "@" comes at most one "a" and no dot, so no address forms and all 100,000 bytes
    // come back as text.
    EXPECT_TRUE(sink_compact(emails, ALL) == "(P \"" + emails + "\")");
}

}  // namespace
