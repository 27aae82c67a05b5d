// HTML renderer: the markup of every block, span and text kind, alt-text
// mode for images, entities and the entry's own steps.
#include <gtest/gtest.h>

#include <functional>

#include "html_harness.h"

namespace {

// One scripted render: events makes the callback calls on a fresh driver, and flags are the render
// flags that driver starts with. The expected text is a C string, so it ends at its first NUL and
// cannot describe output that contains one.
struct Case {
    const char* name;
    std::function<void(HtmlDriver&)> events;
    const char* expected;
    uint32_t flags = 0;
};

// Each case gets its own driver, so an image left open or text still buffered in one case cannot
// spill into the next. Failed callbacks are counted apart from the output, because a callback
// could report an error and still have written the right bytes.
void run_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        HtmlDriver d(c.flags);
        c.events(d);
        EXPECT_EQ(d.finish(), std::string(c.expected)) << c.name;
        EXPECT_EQ(d.callback_failures, 0) << c.name;
    }
}

const EmptyDetail ZERO = {};

// The detail records are static so that the lambdas can name them without capturing anything. Many
// cases send a block without its usual parent, such as an item without a list, which keeps the
// expected text down to the markup of that one block.
TEST(HtmlBlocks, EveryBlockKind) {
    static const UlDetail ul = {1, '-'};
    // The first number is the start of the list. Only a start of 1 leaves the attribute out, so 0
    // has to be written as start="0" and not treated as unset. The delimiter character does not
    // show in the output.
    static const OlDetail ol1 = {1, 1, '.'}, ol3 = {3, 1, ')'}, ol0 = {0, 0, '.'};
    // The first field makes the item a task and the second is the character between the brackets:
    // x and X both give a checked box, a space gives an open one.
    static const LiDetail li = {0, 0, 0}, task_x = {1, 'x', 3}, task_X = {1, 'X', 3},
                          task_sp = {1, ' ', 3};
    static const HeadingDetail h1 = {1, nullptr, 0}, h3 = {3, nullptr, 0}, h6 = {6, nullptr, 0};
    static const TableDetail table = {1, 1, 1};
    // ALIGN_NONE must give a bare tag with no align attribute, which the cell alignments case
    // checks beside the other values.
    static const CellDetail none = {ALIGN_NONE}, left = {ALIGN_LEFT}, center = {ALIGN_CENTER},
                            right = {ALIGN_RIGHT};
    run_cases({
        {"quote", [](HtmlDriver& d) { d.enter(BLOCK_QUOTE, &ZERO).leave(BLOCK_QUOTE, &ZERO); },
         "<blockquote>\n</blockquote>\n"},
        {"tight list",
         [](HtmlDriver& d) {
             // A tight list has no paragraph events: the text comes straight after the item opens,
             // so no p tags are expected.
             d.enter(BLOCK_UL, &ul);
             d.enter(BLOCK_LI, &li).text("a").leave(BLOCK_LI, &li);
             d.enter(BLOCK_LI, &li).text("b").leave(BLOCK_LI, &li);
             d.leave(BLOCK_UL, &ul);
         },
         "<ul>\n<li>a</li>\n<li>b</li>\n</ul>\n"},
        {"tight item text, then an html block on a line of its own",
         [](HtmlDriver& d) {
             // After "a" the output is in the middle of a line, so a newline is due before the
             // comment. The comment brings its own newline, so the second html block already
             // starts a line and must not get another, which would leave a blank line.
             d.enter(BLOCK_LI, &li).text("a").enter(BLOCK_HTML, &ZERO);
             d.text("<!-- c -->", TEXT_HTML).text("\n", TEXT_HTML).leave(BLOCK_HTML, &ZERO);
             d.enter(BLOCK_HTML, &ZERO).text("<br>", TEXT_HTML).text("\n", TEXT_HTML);
             d.leave(BLOCK_HTML, &ZERO).leave(BLOCK_LI, &li);
         },
         "<li>a\n<!-- c -->\n<br>\n</li>\n"},
        {"an html block opening an item starts on a line of its own",
         [](HtmlDriver& d) {
             // The li tag alone also leaves the output in the middle of a line, so the newline
             // comes here too. The space before the a tag belongs to the block's content and has
             // to survive.
             d.enter(BLOCK_LI, &li).enter(BLOCK_HTML, &ZERO);
             d.text(" <a>", TEXT_HTML).text("\n", TEXT_HTML).leave(BLOCK_HTML, &ZERO);
             d.leave(BLOCK_LI, &li);
         },
         "<li>\n <a>\n</li>\n"},
        {"loose item",
         [](HtmlDriver& d) {
             // Unlike an html block, a paragraph follows the li tag directly, with no newline
             // between them.
             d.enter(BLOCK_LI, &li)
                 .enter(BLOCK_P, &ZERO)
                 .text("a")
                 .leave(BLOCK_P, &ZERO)
                 .leave(BLOCK_LI, &li);
         },
         "<li><p>a</p>\n</li>\n"},
        {"ol from 1", [](HtmlDriver& d) { d.enter(BLOCK_OL, &ol1).leave(BLOCK_OL, &ol1); },
         "<ol>\n</ol>\n"},
        {"ol from 3", [](HtmlDriver& d) { d.enter(BLOCK_OL, &ol3).leave(BLOCK_OL, &ol3); },
         "<ol start=\"3\">\n</ol>\n"},
        {"ol from 0", [](HtmlDriver& d) { d.enter(BLOCK_OL, &ol0).leave(BLOCK_OL, &ol0); },
         "<ol start=\"0\">\n</ol>\n"},
        {"task x",
         [](HtmlDriver& d) { d.enter(BLOCK_LI, &task_x).text("t").leave(BLOCK_LI, &task_x); },
         "<li class=\"task-list-item\"><input type=\"checkbox\" class=\"task-list-item-checkbox\" "
         "disabled "
         "checked>t</li>\n"},
        {"task X", [](HtmlDriver& d) { d.enter(BLOCK_LI, &task_X).leave(BLOCK_LI, &task_X); },
         "<li class=\"task-list-item\"><input type=\"checkbox\" class=\"task-list-item-checkbox\" "
         "disabled "
         "checked></li>\n"},
        {"task open", [](HtmlDriver& d) { d.enter(BLOCK_LI, &task_sp).leave(BLOCK_LI, &task_sp); },
         "<li class=\"task-list-item\"><input type=\"checkbox\" class=\"task-list-item-checkbox\" "
         "disabled></li>\n"},
        {"hr", [](HtmlDriver& d) { d.enter(BLOCK_HR, &ZERO).leave(BLOCK_HR, &ZERO); }, "<hr>\n"},
        {"h1 h3 h6",
         [](HtmlDriver& d) {
             d.enter(BLOCK_H, &h1).text("a").leave(BLOCK_H, &h1);
             d.enter(BLOCK_H, &h3).text("b").leave(BLOCK_H, &h3);
             d.enter(BLOCK_H, &h6).text("c").leave(BLOCK_H, &h6);
         },
         "<h1>a</h1>\n<h3>b</h3>\n<h6>c</h6>\n"},
        {"paragraph",
         [](HtmlDriver& d) { d.enter(BLOCK_P, &ZERO).text("a < b & c").leave(BLOCK_P, &ZERO); },
         "<p>a &lt; b &amp; c</p>\n"},
        {"html block verbatim",
         [](HtmlDriver& d) {
             // Both the content and its newline are sent as TEXT_HTML, so the quotes and the
             // ampersand come out unescaped.
             d.enter(BLOCK_HTML, &ZERO).line("<div a=\"&\">", TEXT_HTML).leave(BLOCK_HTML, &ZERO);
         },
         "<div a=\"&\">\n"},
        {"doc writes nothing", [](HtmlDriver& d) { d.enter(BLOCK_DOC).leave(BLOCK_DOC); }, ""},
        {"table",
         [](HtmlDriver& d) {
             // Head, body and rows are sent with a null detail; only the table and its cells carry
             // a record here.
             d.enter(BLOCK_TABLE, &table).enter(BLOCK_THEAD).enter(BLOCK_TR);
             d.enter(BLOCK_TH, &left).text("a").leave(BLOCK_TH, &left);
             d.leave(BLOCK_TR).leave(BLOCK_THEAD).enter(BLOCK_TBODY).enter(BLOCK_TR);
             d.enter(BLOCK_TD, &left).text("b").leave(BLOCK_TD, &left);
             d.leave(BLOCK_TR).leave(BLOCK_TBODY).leave(BLOCK_TABLE, &table);
         },
         "<table>\n<thead>\n<tr>\n<th align=\"left\">a</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n"
         "<td align=\"left\">b</td>\n</tr>\n</tbody>\n</table>\n"},
        {"cell alignments",
         [](HtmlDriver& d) {
             d.enter(BLOCK_TD, &none).leave(BLOCK_TD, &none);
             d.enter(BLOCK_TD, &center).leave(BLOCK_TD, &center);
             d.enter(BLOCK_TH, &right).leave(BLOCK_TH, &right);
         },
         "<td></td>\n<td align=\"center\"></td>\n<th align=\"right\"></th>\n"},
    });
}

// Only the language reaches the markup, as a class; the info string and the file name are set but
// must not show. The code text is literal, so a typed "&amp;" becomes "&amp;amp;", whereas a
// reference in the language is decoded first and then escaped again.
TEST(HtmlBlocks, CodeBlocks) {
    HtmlDriver d;
    CodeDetail fenced = {};
    fenced.language = d.attr("c++");
    fenced.info = d.attr("c++ [a.cc] {1}");
    fenced.filename = d.attr("a.cc");
    fenced.fence = '`';
    CodeDetail entity_lang = {};
    entity_lang.language = d.attr("a&amp;b\"");
    // With an empty language the code tag has no class attribute at all, not an empty one.
    CodeDetail indented = {};
    d.enter(BLOCK_CODE, &fenced)
        .line("x<1", TEXT_CODE)
        .line("  &amp;", TEXT_CODE)
        .leave(BLOCK_CODE, &fenced);
    d.enter(BLOCK_CODE, &entity_lang).leave(BLOCK_CODE, &entity_lang);
    d.enter(BLOCK_CODE, &indented).line("y", TEXT_CODE).leave(BLOCK_CODE, &indented);
    EXPECT_EQ(d.finish(),
              "<pre><code class=\"language-c++\">x&lt;1\n  &amp;amp;\n</code></pre>\n"
              "<pre><code class=\"language-a&amp;b&quot;\"></code></pre>\n"
              "<pre><code>y\n</code></pre>\n");
}

TEST(HtmlBlocks, TemplatesAndAlerts) {
    HtmlDriver d;
    TemplateDetail tpl = {d.attr("foot&amp;er\"")};
    // The alert type is lowercased for the class and its digits, underscore and hyphen are kept:
    // Tip_2-X gives alert-tip_2-x.
    AlertDetail warning = {d.attr("WARNING")}, mixed = {d.attr("Tip_2-X")};
    d.enter(BLOCK_TEMPLATE, &tpl)
        .enter(BLOCK_P, &ZERO)
        .text("x")
        .leave(BLOCK_P, &ZERO)
        .leave(BLOCK_TEMPLATE, &tpl);
    d.enter(BLOCK_ALERT, &warning).leave(BLOCK_ALERT, &warning);
    d.enter(BLOCK_ALERT, &mixed).leave(BLOCK_ALERT, &mixed);
    EXPECT_EQ(d.finish(),
              "<template name=\"foot&amp;er&quot;\">\n<p>x</p>\n</template>\n"
              "<blockquote class=\"alert alert-warning\">\n</blockquote>\n"
              "<blockquote class=\"alert alert-tip_2-x\">\n</blockquote>\n");
}

TEST(HtmlSpans, EverySpanKind) {
    run_cases({
        {"plain spans",
         [](HtmlDriver& d) {
             for (SpanType t : {SPAN_EM, SPAN_STRONG, SPAN_CODE, SPAN_DEL, SPAN_U, SPAN_SPAN})
                 d.span(t).text("x").end(t);
         },
         "<em>x</em><strong>x</strong><code>x</code><del>x</del><u>x</u><span>x</span>"},
        {"spans with attribute blocks",
         [](HtmlDriver& d) {
             // The array includes the closing NUL, so the length is sizeof a - 1. The output order
             // is fixed and not that of the source: id first, then k, and class last, although .c
             // stands before k=v.
             static const char a[] = "#i .c k=v";
             static const AttrsDetail attrs = {a, sizeof a - 1};
             // A valid pointer with length 0 must act like no attributes, giving a plain em tag.
             static const AttrsDetail empty = {a, 0};
             for (SpanType t : {SPAN_EM, SPAN_STRONG, SPAN_CODE, SPAN_DEL, SPAN_U, SPAN_SPAN})
                 d.span(t, &attrs).end(t, &attrs);
             d.span(SPAN_EM, &empty).end(SPAN_EM, &empty);
         },
         "<em id=\"i\" k=\"v\" class=\"c\"></em><strong id=\"i\" k=\"v\" class=\"c\"></strong>"
         "<code id=\"i\" k=\"v\" class=\"c\"></code><del id=\"i\" k=\"v\" class=\"c\"></del>"
         "<u id=\"i\" k=\"v\" class=\"c\"></u><span id=\"i\" k=\"v\" class=\"c\"></span><em></em>"},
        {"link with title",
         [](HtmlDriver& d) {
             // The record has to outlive the end call, which is handed the same pointer, so it is
             // deleted only afterwards. The strings it views belong to the driver.
             LinkDetail* l = new LinkDetail{d.attr("/u?a=1&b=2"), d.attr("T"), nullptr, 0, 0, 0};
             d.span(SPAN_A, l).text("x").end(SPAN_A, l);
             delete l;
         },
         "<a href=\"/u?a=1&amp;b=2\" title=\"T\">x</a>"},
        {"link escaping",
         [](HtmlDriver& d) {
             // In the destination a space, quote, less-than sign and the bytes C3 A9 are
             // percent-encoded, and %41 stays as it is, so it is not encoded twice. &#32; is
             // decoded to a space first and so ends as %20, while &amp; becomes an ampersand and
             // is written as &amp; again. The title gets HTML escaping only.
             LinkDetail* l = new LinkDetail{
                 d.attr("a b\"<\xC3\xA9%41&#32;&amp;"), d.attr("\"q\" &lt;"), d.raw(".x"), 2, 0, 0};
             d.span(SPAN_A, l).end(SPAN_A, l);
             delete l;
         },
         "<a href=\"a%20b%22%3C%C3%A9%41%20&amp;\" title=\"&quot;q&quot; &lt;\" class=\"x\"></a>"},
        {"image",
         [](HtmlDriver& d) {
             // The alt text comes from the text sent between the two span calls. Title and
             // attributes stand after it in the tag.
             LinkDetail* l =
                 new LinkDetail{d.attr("i.png"), d.attr("t&amp;"), d.raw("w=3"), 3, 0, 0};
             d.span(SPAN_IMG, l).text("a").end(SPAN_IMG, l);
             delete l;
         },
         "<img src=\"i.png\" alt=\"a\" title=\"t&amp;\" w=\"3\">"},
        {"math",
         [](HtmlDriver& d) {
             d.span(SPAN_MATH).text("a<b", TEXT_MATH).end(SPAN_MATH);
             d.span(SPAN_MATH_DISPLAY).text("x", TEXT_MATH).end(SPAN_MATH_DISPLAY);
         },
         "<x-equation>a&lt;b</x-equation><x-equation type=\"display\">x</x-equation>"},
        {"wikilink",
         [](HtmlDriver& d) {
             // The target is an attribute value and not a URL: its quotes are escaped and its
             // spaces stay, with no percent-encoding.
             WikilinkDetail* w = new WikilinkDetail{d.attr("Page \"1\"&amp;")};
             d.span(SPAN_WIKILINK, w).text("p").end(SPAN_WIKILINK, w);
             delete w;
         },
         "<x-wikilink data-target=\"Page &quot;1&quot;&amp;\">p</x-wikilink>"},
        {"inline component",
         [](HtmlDriver& d) {
             // The length 10 covers #b k='a b' in full. The single quotes group the value, so its
             // space does not split it, and it is written back in double quotes.
             ComponentSpanDetail* c =
                 new ComponentSpanDetail{d.attr("badge"), d.raw("#b k='a b'"), 10};
             // A null pointer with length 0 means no attributes, and the component still gets both
             // its tags.
             ComponentSpanDetail* bare = new ComponentSpanDetail{d.attr("kbd"), nullptr, 0};
             d.span(SPAN_COMPONENT, c).text("x").end(SPAN_COMPONENT, c);
             d.span(SPAN_COMPONENT, bare).end(SPAN_COMPONENT, bare);
             delete c;
             delete bare;
         },
         "<badge id=\"b\" k=\"a b\">x</badge><kbd></kbd>"},
        {"unknown span type",
         [](HtmlDriver& d) { d.span(SpanType(12)).text("x").end(SpanType(12)); }, "x"},
    });
}

// Between the start and end of an image the output is inside the alt attribute, so span tags are
// left out, breaks turn into a space and text is escaped with quotes included.
TEST(HtmlSpans, ImageAltTextMode) {
    run_cases({
        {"emphasis and break flattened",
         [](HtmlDriver& d) {
             // The empty title must leave the title attribute out.
             LinkDetail* l = new LinkDetail{d.attr("i.png"), {}, nullptr, 0, 0, 0};
             // The em tags vanish and the hard break becomes one space, so a, b, break, c gives
             // "ab c".
             d.span(SPAN_IMG, l).text("a").span(SPAN_EM).text("b").end(SPAN_EM);
             d.text("", TEXT_BR).text("c").end(SPAN_IMG, l);
             delete l;
         },
         "<img src=\"i.png\" alt=\"ab c\">"},
        {"soft break and quote",
         [](HtmlDriver& d) {
             LinkDetail* l = new LinkDetail{d.attr("i"), {}, nullptr, 0, 0, 0};
             // A soft break arrives as a newline but is also written as one space.
             d.span(SPAN_IMG, l).text("a").text("\n", TEXT_SOFTBR).text("\"b\"").end(SPAN_IMG, l);
             delete l;
         },
         "<img src=\"i\" alt=\"a &quot;b&quot;\">"},
        {"nested image writes only its text",
         [](HtmlDriver& d) {
             // The end of the inner image must not end alt mode. The link after it is still inside
             // the outer image, so only its text " c" is kept, and the inner source, title and
             // class never appear. The em after the outer end shows that tags are written again
             // from there.
             LinkDetail* outer = new LinkDetail{d.attr("o.png"), d.attr("T"), nullptr, 0, 0, 0};
             LinkDetail* inner = new LinkDetail{d.attr("i.png"), d.attr("U"), d.raw(".c"), 2, 0, 0};
             LinkDetail* link = new LinkDetail{d.attr("/x"), {}, nullptr, 0, 0, 0};
             d.span(SPAN_IMG, outer)
                 .text("a ")
                 .span(SPAN_IMG, inner)
                 .text("b")
                 .end(SPAN_IMG, inner);
             d.span(SPAN_A, link).text(" c").end(SPAN_A, link).end(SPAN_IMG, outer);
             d.span(SPAN_EM).text("after").end(SPAN_EM);
             delete outer;
             delete inner;
             delete link;
         },
         "<img src=\"o.png\" alt=\"a b c\" title=\"T\"><em>after</em>"},
        {"raw html in alt is escaped text",
         [](HtmlDriver& d) {
             // TEXT_HTML passes through unchanged in normal text, but here it is inside an
             // attribute value, so it has to be escaped like other text.
             LinkDetail* l = new LinkDetail{d.attr("i"), {}, nullptr, 0, 0, 0};
             d.span(SPAN_IMG, l).text("<b>", TEXT_HTML).end(SPAN_IMG, l);
             delete l;
         },
         "<img src=\"i\" alt=\"&lt;b&gt;\">"},
        {"raw html in alt cannot end the attribute",
         [](HtmlDriver& d) {
             LinkDetail* l = new LinkDetail{d.attr("i.png"), {}, nullptr, 0, 0, 0};
             // Both quotes must come out as &quot;, or the first one would close alt and the rest
             // of the text would be read as attributes.
             d.span(SPAN_IMG, l).text("<x y=\" onerror=alert(1) z=\">", TEXT_HTML).end(SPAN_IMG, l);
             delete l;
         },
         "<img src=\"i.png\" alt=\"&lt;x y=&quot; onerror=alert(1) z=&quot;&gt;\">"},
    });
}

// NUL has two outcomes: sent as TEXT_NULLCHAR it becomes U+FFFD, but inside normal text it is
// dropped, so a, NUL, b gives "ab". These strings are built with an explicit length, since a plain
// literal would stop at the NUL. Escaping covers the double quote but leaves the apostrophe alone.
TEST(HtmlText, EveryTextKind) {
    run_cases({
        {"nul char", [](HtmlDriver& d) { d.text(std::string(1, '\0'), TEXT_NULLCHAR); },
         "\xEF\xBF\xBD"},
        {"nul inside normal text is dropped", [](HtmlDriver& d) { d.text(std::string("a\0b", 3)); },
         "ab"},
        {"breaks",
         [](HtmlDriver& d) { d.text("a").text("", TEXT_BR).text("b").text("\n", TEXT_SOFTBR); },
         "a<br>\nb\n"},
        {"html passes", [](HtmlDriver& d) { d.text("<i a=\"&\">", TEXT_HTML); }, "<i a=\"&\">"},
        {"code and math escaped",
         [](HtmlDriver& d) { d.text("<&>\"'", TEXT_CODE).text("<", TEXT_MATH); },
         "&lt;&amp;&gt;&quot;'&lt;"},
        {"unknown type escaped", [](HtmlDriver& d) { d.text("<", TextType(42)); }, "&lt;"},
        {"utf8 untouched", [](HtmlDriver& d) { d.text("\xC3\xA9\xE2\x82\xAC"); },
         "\xC3\xA9\xE2\x82\xAC"},
    });
}

TEST(HtmlText, Entities) {
    run_cases({
        {"numeric",
         [](HtmlDriver& d) {
             // 0, a surrogate and numbers above 10FFFF hex, such as 1234567, all give U+FFFD.
             // &#60; decodes to a less-than sign, which is then escaped, and the X of a hex
             // reference may be upper case, so &#X6a; gives j.
             for (const char* e :
                  {"&#0;", "&#x110000;", "&#xD800;", "&#60;", "&#x41;", "&#X6a;", "&#1234567;"})
                 d.text(e, TEXT_ENTITY);
         },
         // A surrogate is not a character: U+FFFD, never the invalid bytes ED A0 80.
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD&lt;Aj\xEF\xBF\xBD"},
        {"named",
         [](HtmlDriver& d) {
             // &ngE; stands for two code points, U+2267 and U+0338, so a lookup that returned one
             // would lose the last two bytes. An unknown name is kept as text with its ampersand
             // escaped.
             for (const char* e : {"&amp;", "&copy;", "&ngE;", "&bogus;", "&quot;"})
                 d.text(e, TEXT_ENTITY);
         },
         "&amp;\xC2\xA9\xE2\x89\xA7\xCC\xB8&amp;bogus;&quot;"},
        {"verbatim",
         [](HtmlDriver& d) {
             // With the flag, references are copied as written, and an unknown name also keeps its
             // bare ampersand, unlike in the case above.
             d.text("&copy;", TEXT_ENTITY).text("&#60;", TEXT_ENTITY).text("&bogus;", TEXT_ENTITY);
         },
         "&copy;&#60;&bogus;", HTML_VERBATIM_ENTITIES},
        {"verbatim in attribute strings",
         [](HtmlDriver& d) {
             // Since &#32; is not decoded under this flag, no space exists to percent-encode, and
             // the href keeps the reference.
             LinkDetail* l = new LinkDetail{d.attr("/a&#32;b"), d.attr("&copy;"), nullptr, 0, 0, 0};
             d.span(SPAN_A, l).end(SPAN_A, l);
             delete l;
         },
         "<a href=\"/a&#32;b\" title=\"&copy;\"></a>", HTML_VERBATIM_ENTITIES},
        {"decoded in destination",
         [](HtmlDriver& d) {
             // Decoding comes before URL encoding: &ouml; becomes the bytes C3 B6 and then %C3%B6.
             LinkDetail* l = new LinkDetail{d.attr("/a&#32;b&ouml;&amp;"), {}, nullptr, 0, 0, 0};
             d.span(SPAN_A, l).end(SPAN_A, l);
             delete l;
         },
         "<a href=\"/a%20b%C3%B6&amp;\"></a>"},
        {"nul part in attribute string",
         [](HtmlDriver& d) {
             // The length 3 keeps the b after the NUL, and the attribute builder marks the NUL as
             // a part of its own, which is written as U+FFFD. The expected literal is split before
             // b because b would otherwise be read as another digit of the hex escape.
             LinkDetail* l =
                 new LinkDetail{d.attr("/x"), d.attr(std::string("a\0b", 3)), nullptr, 0, 0, 0};
             d.span(SPAN_A, l).end(SPAN_A, l);
             delete l;
         },
         "<a href=\"/x\" title=\"a\xEF\xBF\xBD"
         "b\"></a>"},
    });
}

TEST(HtmlEntry, ThroughTheParser) {
    // Only what the entry adds on its own: empty documents and the BOM step.
    Capture empty;
    EXPECT_EQ(render_html("", 0, capture_output, &empty, MODULE_PARSE_FLAGS, 0), 0);
    EXPECT_EQ(empty.bytes, "");
    Capture bom;
    EXPECT_EQ(
        render_html("\xEF\xBB\xBF", 3, capture_output, &bom, MODULE_PARSE_FLAGS, HTML_SKIP_BOM), 0);
    EXPECT_EQ(bom.bytes, "");
    Capture meta;
    EXPECT_EQ(render_html("", 0, capture_output, &meta, MODULE_PARSE_FLAGS, HTML_META), 0);
    // For an empty document the metadata is a NUL byte followed by an empty list, so the length
    // must be given explicitly.
    EXPECT_EQ(meta.bytes, std::string("\0[]", 3));
}

TEST(HtmlEntry, DebugLogGoesToStderrOnlyWithTheFlag) {
    for (uint32_t flags : {0u, uint32_t(RENDER_DEBUG)}) {
        HtmlDriver d(flags);
        // Capture starts after the driver is built and stops before the check, so only what the
        // log callback writes is compared. The render is never finished here; the driver's
        // destructor does it.
        testing::internal::CaptureStderr();
        d.cb.log_message("malloc() failed.", &d.state);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, flags ? "VORN: malloc() failed.\n" : "");
    }
}

// A failed parse passes its result through and keeps what was already written, here a paragraph
// left open. HTML_META is set to show that no metadata is appended after a failure.
TEST(HtmlEntry, FailedParseKeepsResultAndOutput) {
    HtmlDriver d(HTML_META);
    d.enter(BLOCK_P, &ZERO).text("a");
    EXPECT_EQ(d.finish(-1), "<p>a");
    EXPECT_EQ(d.finished_result, -1);
}

TEST(HtmlOutput, SmallWritesAreBatchedAndLargeOnesStreamed) {
    HtmlDriver d;
    for (int i = 0; i < 1000; i++) d.enter(BLOCK_P, &ZERO).text("ab").leave(BLOCK_P, &ZERO);
    std::string big(100000, 'x');
    // The one character that needs escaping splits the big text into runs of 50000 and 49999
    // bytes.
    big[50000] = '<';
    d.text(big);
    // The checks come after finish, since small writes may still be held in the buffer until then.
    std::string out = d.finish();
    std::string expected;
    for (int i = 0; i < 1000; i++) expected += "<p>ab</p>\n";
    expected += big.substr(0, 50000) + "&lt;" + big.substr(50001);
    EXPECT_EQ(out, expected);
    // 10 KB of small pieces in a few calls; the big text passes in long runs.
    EXPECT_LT(d.capture.calls, 12);
    // The position counts the whole output and not just what is in the buffer: 10000 bytes of
    // paragraphs plus 100003 for the big text, where one character grew to four.
    EXPECT_EQ(d.state.out.position, out.size());
}

}  // namespace

TEST(HtmlOutput, FixedTagsAtEveryBufferOffset) {
    // Tags and short texts are copied with fixed-size copies when the
    // writer's buffer has room and written the ordinary way when it has
    // not: a lead-in of every length moves them across every offset near
    // the buffer's end, and the output must not change.
    const std::string item = "- a *b* `c` <i>d</i>\n  e\n";
    // One rendered item is 48 bytes long, the same as the number of leads tried, so shifting the
    // list by 0 to 47 bytes puts each byte of an item once at a given offset within the list.
    const std::string item_html = "<li>a <em>b</em> <code>c</code> <i>d</i>\ne</li>\n";
    for (size_t lead = 0; lead < 48; lead++) {
        // The lead is at least one x, because an empty one would give no paragraph. The want
        // string reads md, so md must be declared first.
        std::string md = std::string(lead + 1, 'x') + "\n\n", want = "<p>" + md.substr(0, lead + 1);
        want += "</p>\n<ul>\n";
        // 200 items make 9600 bytes of list in many short writes.
        for (int i = 0; i < 200; i++) {
            md += item;
            want += item_html;
        }
        want += "</ul>\n";
        Capture out;
        ASSERT_EQ(render_html(md.data(), uint32_t(md.size()), capture_output, &out,
                              MODULE_PARSE_FLAGS, 0),
                  0);
        ASSERT_EQ(out.bytes, want) << "lead " << lead;
    }
}
