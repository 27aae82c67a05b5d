// Safe HTML: the value checks and allow-lists of render/common/html_safety,
// the attribute-name and duplicate rules of every mode, and HTML_SAFE
// rendering end to end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html_harness.h"
#include "render/common/attrs.h"
#include "render/common/html_safety.h"
#include "render/html/html.h"
#include "support/capture.h"

namespace {

// Parses with the fixed MODULE_PARSE_FLAGS; `flags` carries the output choices such as HTML_SAFE.
// The source goes in as pointer and length, so a NUL inside `md` reaches the parser instead of
// ending the text. A nonzero result is recorded by EXPECT_EQ without stopping the test, and
// whatever was captured up to then is still returned.
std::string render(const std::string& md, uint32_t flags) {
    Capture out;
    EXPECT_EQ(render_html(md.data(), uint32_t(md.size()), capture_output, &out, MODULE_PARSE_FLAGS,
                          flags),
              0);
    return out.bytes;
}

// A literal that may hold NUL bytes.
template <size_t N>
std::string lit(const char (&s)[N]) {
    // N counts the terminator of the literal, so N - 1 keeps every byte that was written, NULs
    // included. Building the string from a plain `const char*` would stop at the first NUL and
    // turn "#coo\0kie" into "#coo".
    return std::string(s, N - 1);
}

// Drives render_attributes directly on the text between the braces, with no document around it.
// The result starts with a space, since a blank is written before each attribute, and is empty
// when every entry is dropped.
std::string attrs(const std::string& text, int safe) {
    Capture out;
    Writer w;
    writer_init(&w, capture_output, &out);
    render_attributes(&w, text.data(), uint32_t(text.size()), nullptr, safe);
    // The capture is read right after this, so whatever the writer still holds has to be handed
    // over first.
    writer_flush(&w);
    return out.bytes;
}

// The verdict depends on the kind as well as the text: the same "data:image/png;base64,AAAA" is
// refused as VALUE_URL and accepted as VALUE_IMAGE. A colon makes a scheme only if no "/" comes
// before it, which is why "a/b:c" passes as a relative path, and "javascript" without a colon is
// just a relative name.
TEST(SafeValues, UrlSchemesAfterBrowserDecoding) {
    struct Row {
        const char* url;
        ValueKind kind;
        int safe;
    };
    // The refused rows with blanks, controls or invisible characters in front of or inside the
    // scheme expect them to be skipped before the scheme is compared: "java\tscript:" counts as
    // "javascript:". An unlisted scheme such as "ftp:" is refused too, so this is an allow-list.
    // An image needs a "," or ";" after its type, hence 0 for a bare "data:image/png".
    const std::vector<Row> rows = {
        {"http://a.example/x", VALUE_URL, 1},
        {"HTTPS://a.example", VALUE_URL, 1},
        {"mailto:a@b.example", VALUE_URL, 1},
        {"tel:+1-555", VALUE_URL, 1},
        {"/relative/path?q=1#f", VALUE_URL, 1},
        {"#fragment", VALUE_URL, 1},
        {"page.html", VALUE_URL, 1},
        {"a/b:c", VALUE_URL, 1},
        {"", VALUE_URL, 1},
        {"javascript:alert(1)", VALUE_URL, 0},
        {"JaVaScRiPt:alert(1)", VALUE_URL, 0},
        {"java\tscript:alert(1)", VALUE_URL, 0},
        {"java\nscript:alert(1)", VALUE_URL, 0},
        {" \x01\x1f javascript:x", VALUE_URL, 0},
        {"\xC2\xA0javascript:x", VALUE_URL, 0},
        {"\xE2\x80\x80javascript:x", VALUE_URL, 0},
        {"vbscript:msgbox", VALUE_URL, 0},
        {"file:///etc/passwd", VALUE_URL, 0},
        {"ftp://a.example", VALUE_URL, 0},
        {"verylongschemename:x", VALUE_URL, 0},
        {"data:image/png;base64,AAAA", VALUE_URL, 0},
        {"data:image/png;base64,AAAA", VALUE_IMAGE, 1},
        // DOMPurify takes only a lower-case "data:" for an image.
        {"DATA:Image/GIF,x", VALUE_IMAGE, 0},
        {"Data:image/gif,x", VALUE_IMAGE, 0},
        {"data:Image/GIF,x", VALUE_IMAGE, 1},
        {"data:image/jpeg;x", VALUE_IMAGE, 1},
        {"data:image/webp,x", VALUE_IMAGE, 1},
        {"data:image/svg+xml,<svg>", VALUE_IMAGE, 0},
        {"data:text/html,<script>", VALUE_IMAGE, 0},
        {"data:image/png", VALUE_IMAGE, 0},
        // Found by the fuzzer when the writer percent-encoded the control
        // ("image/%15png"); now the control is dropped from what is written,
        // so the browser sees, and the check judges, "image/png".
        {"data:image/\x15png;base64,x", VALUE_IMAGE, 1},
        {"data:image/p\xC2\x85ng;base64,x", VALUE_IMAGE, 1},
        {"\xEF\xBB\xBFjavascript:x", VALUE_URL, 0},
        {"\xE2\x80\xAFjavascript:x", VALUE_URL, 0},
        {"\xE2\x80\x8Bjava\xE2\x81\xA0script:x", VALUE_URL, 0},
        {"\xC2\xADjavascript:x", VALUE_URL, 0},
        {"\xC2\x85javascript:x", VALUE_URL, 0},
        {"\x7Fjavascript:x", VALUE_URL, 0},
        {"\xE2\x80\xB0javascript:x", VALUE_URL, 1},  // U+2030 is a character, not a blank
        {"data: image/png,x", VALUE_IMAGE, 0},
        {"data:", VALUE_IMAGE, 0},
        {"javascript", VALUE_URL, 1},
    };
    // Lengths come from strlen, so a row here cannot hold a NUL; the cases with NULs are in
    // ValuesJudgedAsWritten, which uses lit().
    for (const Row& r : rows)
        EXPECT_EQ(raw_value_safe(r.url, uint32_t(strlen(r.url)), r.kind), r.safe) << r.url;
}

// These are sequences that could end a comment, a CDATA section or a raw-text element if the
// finished HTML were placed inside one. They are refused even in plain text values, where ordinary
// escaping would do for the attribute itself.
TEST(SafeValues, BreakoutSequencesInAnyValue) {
    // A closing tag is matched by its beginning, so "</scripts" is refused along with "</script",
    // and letter case is ignored ("</STYLE>"). A blank breaks a sequence: "-- >" and "< /style"
    // are accepted.
    const std::vector<std::pair<const char*, int>> rows = {
        {"plain title", 1},    {"a -> b", 1},   {"a --> b", 0}, {"a --!> b", 0},
        {"x]>y", 0},           {"</STYLE>", 0}, {"</title", 0}, {"</textarea", 0},
        {"</noscript", 0},     {"< /style", 1}, {"-- >", 1},    {"</scripts", 0},
        {"\"><img src=x>", 1},  // quotes and brackets alone are escaped, not a breakout
    };
    for (const auto& [value, safe] : rows)
        EXPECT_EQ(raw_value_safe(value, uint32_t(strlen(value)), VALUE_TEXT), safe) << value;
    // Fed piece by piece, a sequence split between pieces still counts.
    ValueScan v;
    // The pieces "a-", "-" and ">" spell "a-->", yet no piece holds the sequence by itself. The
    // scan therefore has to carry its state from one feed to the next, and the verdict is asked
    // for after the last piece.
    value_scan_init(&v, VALUE_TEXT);
    value_scan_feed(&v, "a-", 2);
    value_scan_feed(&v, "-", 1);
    value_scan_feed(&v, ">", 1);
    EXPECT_EQ(value_scan_safe(&v), 0);
    // Escaped output is judged decoded.
    const char* escaped = "a --&gt; b";
    // "--&gt;" decodes to "-->", the sequence refused in the table above, although the escaped
    // bytes contain no ">" at all.
    EXPECT_EQ(escaped_value_safe(escaped, uint32_t(strlen(escaped)), VALUE_TEXT), 0);
    // 62 is the code of ">", so a numeric reference must lead to the same verdict as the named
    // one.
    const char* numeric = "a --&#62; b";
    EXPECT_EQ(escaped_value_safe(numeric, uint32_t(strlen(numeric)), VALUE_TEXT), 0);
    // This decodes to "a & b <c". A "<" that is not followed by "/" and one of the listed names
    // starts no closing tag, so escaping alone does not make a value suspect.
    const char* fine = "a &amp; b &lt;c";
    EXPECT_EQ(escaped_value_safe(fine, uint32_t(strlen(fine)), VALUE_TEXT), 1);
}

// safe_attribute sorts a name into a class that decides how its value is judged later, or into
// SAFE_ATTR_DROP, which removes the attribute with its value. Names are compared without regard to
// case, as "CLASS" shows.
TEST(SafeValues, AllowListsAndClobbering) {
    EXPECT_EQ(safe_attribute("id", 2), SAFE_ATTR_ID);
    EXPECT_EQ(safe_attribute("CLASS", 5), SAFE_ATTR_TEXT);
    EXPECT_EQ(safe_attribute("aria-label", 10), SAFE_ATTR_TEXT);
    // The two prefixes differ in what may follow: "data-" takes a "." but no ":", while "aria-"
    // does not take the ".". A bare "data-" has nothing after the prefix and is dropped.
    EXPECT_EQ(safe_attribute("data-x.y", 8), SAFE_ATTR_TEXT);
    EXPECT_EQ(safe_attribute("data-x:y", 8), SAFE_ATTR_DROP);
    EXPECT_EQ(safe_attribute("aria-x.y", 8), SAFE_ATTR_DROP);
    EXPECT_EQ(safe_attribute("data-", 5), SAFE_ATTR_DROP);
    EXPECT_EQ(safe_attribute("lang", 4), SAFE_ATTR_WORD);
    for (const char* bad : {"onclick", "style", "href", "src", "srcdoc", "formaction", "xlink:href",
                            "action", "poster", "background", "is", "name", "autofocus"})
        EXPECT_EQ(safe_attribute(bad, uint32_t(strlen(bad))), SAFE_ATTR_DROP) << bad;
    // Browsers expose elements with an id as properties, so an id such as "cookie" can shadow
    // document.cookie, and one such as "submit" the method of a form. The id is therefore matched
    // against property names, not just checked for odd characters.
    for (const char* clobber : {"cookie", "title", "body", "location", "getElementById", "submit"})
        EXPECT_EQ(id_clobbers(clobber, uint32_t(strlen(clobber))), 1) << clobber;
    // Blanks around the name are ignored in the comparison, so padding does not hide a listed
    // name.
    EXPECT_EQ(id_clobbers(" title ", 7), 1);
    // Chromium's own names, event handler names whether listed or not, and
    // what the writer would make of a value.
    for (const char* clobber :
         {"domain", "all", "designMode", "fonts", "execCommand", "rel", "on", "onfuturething",
          "\xEF\xBB\xBF"
          "cookie"})
        EXPECT_EQ(id_clobbers(clobber, uint32_t(strlen(clobber))), 1) << clobber;
    // The length 7 is spelled out because strlen would stop after "coo". With the NUL dropped, the
    // name left is "cookie"; the control in the next line goes the same way and leaves "domain".
    EXPECT_EQ(id_clobbers("coo\0kie", 7), 1);
    EXPECT_EQ(id_clobbers("do\x01main", 7), 1);
    // Ids are compared with regard to case, unlike attribute names: "on" and what begins with it
    // is refused, but "One" is not, and "Title" below passes although "title" clobbers.
    EXPECT_EQ(id_clobbers("One", 3), 0);
    // 606 bytes in all, to show that the length of the padding makes no difference to the
    // trimming.
    std::string spaced = std::string(300, ' ') + "cookie" + std::string(300, '\t');
    EXPECT_EQ(id_clobbers(spaced.data(), uint32_t(spaced.size())), 1);
    EXPECT_EQ(id_clobbers("intro", 5), 0);
    EXPECT_EQ(id_clobbers("Title", 5), 0);
    // Two kinds of name pass: listed HTML elements in any case, and custom-element names, which
    // are recognised by a hyphen inside them.
    for (const char* ok : {"div", "SPAN", "details", "my-card", "x-a1-b", "h6"})
        EXPECT_EQ(safe_element_name(ok, uint32_t(strlen(ok))), 1) << ok;
    // A hyphen alone does not make a custom element: "x-" has nothing after it, "a--b" has two in
    // a row, "-x" does not start with a letter, and "font-face" and "annotation-xml" are reserved
    // by the HTML standard. Ordinary elements such as "a", "img" and "table" are refused as well,
    // so a new element name has to be allowed explicitly.
    for (const char* bad : {"script",         "style",    "iframe",   "object", "embed",
                            "base",           "meta",     "link",     "form",   "input",
                            "button",         "textarea", "select",   "frame",  "svg",
                            "math",           "template", "noscript", "title",  "xmp",
                            "plaintext",      "noembed",  "noframes", "a",      "img",
                            "video",          "x-",       "a--b",     "-x",     "font-face",
                            "annotation-xml", "table",    "br"})
        EXPECT_EQ(safe_element_name(bad, uint32_t(strlen(bad))), 0) << bad;
}

TEST(AttributeNames, MalformedNamesAreDroppedInEveryMode) {
    // A browser treats "/" between attributes like a blank and would read "x/onclick" as two
    // names, the second an event handler. The whole entry goes, value included, and the next one
    // is unaffected.
    EXPECT_EQ(attrs("x/onclick=alert(1) ok=1", 0), " ok=\"1\"");
    // Seven entries, each broken in its own way. The last three show that a name must start with a
    // letter: a digit, "-" and "_" are refused in front, though "_" is accepted further on, as in
    // "d_e" below.
    EXPECT_EQ(attrs("a\"b=1 'c=2 <d=3 e>f=4 1g=5 -h=6 _i=7", 0), "");
    // An entry without a value is written as the bare name, with no ="" after it.
    EXPECT_EQ(attrs("v-on:click=x xml:lang=en a.b=c d_e", 0),
              " v-on:click=\"x\" xml:lang=\"en\" a.b=\"c\" d_e");
    EXPECT_EQ(attrs("\xC3\xA9=1", 0), "");
    EXPECT_EQ(attr_name_valid("a", 1), 1);
    EXPECT_EQ(attr_name_valid("", 0), 0);
}

TEST(AttributeNames, EachNameOnceAndTheElementWins) {
    // Order of writing: id, entries, class; the first of a name stays. The
    // first id wins however it is written, and classes merge in order.
    EXPECT_EQ(attrs("id=1 #b ID=3 a=1 A=2 .c class=d", 0), " id=\"1\" a=\"1\" class=\"c d\"");
    // The link writes its own href first, so the one in braces is a duplicate and is dropped even
    // without HTML_SAFE. The title stays because this link has none of its own; in the next case
    // it does, and both titles in braces lose.
    EXPECT_EQ(render("[a](http://ok){href=javascript:x title=t}\n", 0),
              "<p><a href=\"http://ok\" title=\"t\">a</a></p>\n");
    EXPECT_EQ(render("[a](http://ok \"T\"){title=u Title=v}\n", 0),
              "<p><a href=\"http://ok\" title=\"T\">a</a></p>\n");
    EXPECT_EQ(render("![i](x.png){src=y.png alt=z .c}\n", 0),
              "<p><img src=\"x.png\" alt=\"i\" class=\"c\"></p>\n");
    // The order of precedence for a component is label, braces, YAML: "Hi" becomes the title and
    // beats both "title=x" and "Title: 3", "a=1" beats "a: 2", and of the two "b" keys the first
    // one stays.
    EXPECT_EQ(render("::note Hi {title=x a=1}\n---\na: 2\nTitle: 3\nb: 4\nb: 5\n---\nz\n::\n", 0),
              "<note title=\"Hi\" a=\"1\" b=\"4\">\n<p>z</p>\n</note>\n");
    // Quoted YAML keys can hold characters that braces would split on, so the name rule has to be
    // applied to them too.
    EXPECT_EQ(render("::note\n---\n\"x/y\": 1\n\"on click\": 2\nok: 3\n---\nz\n::\n", 0),
              "<note ok=\"3\">\n<p>z</p>\n</note>\n");
}

TEST(SafeRender, RawHtmlBecomesText) {
    // An HTML block is escaped where it stands and gets no paragraph around it; the inline tag in
    // the next case stays inside its paragraph.
    EXPECT_EQ(render("<script>alert(1)</script>\n", HTML_SAFE),
              "&lt;script&gt;alert(1)&lt;/script&gt;\n");
    EXPECT_EQ(render("a <img src=x onerror=alert(1)> b\n", HTML_SAFE),
              "<p>a &lt;img src=x onerror=alert(1)&gt; b</p>\n");
    EXPECT_EQ(render("a <img src=x onerror=alert(1)> b\n", 0),
              "<p>a <img src=x onerror=alert(1)> b</p>\n");
}

TEST(SafeRender, Urls) {
    struct Row {
        const char* md;
        const char* html;
    };
    // A refused address leaves an empty href or src, and the element with its text or alt stays.
    // The references &#106; and &#9; are a "j" and a tab, decoded before the check. The target of
    // a wikilink is judged as a URL as well, although it is written to a data attribute.
    const std::vector<Row> rows = {
        {"[x](javascript:alert(1))", "<p><a href=\"\">x</a></p>\n"},
        {"[x](&#106;avascript:alert(1))", "<p><a href=\"\">x</a></p>\n"},
        {"[x](<java&#9;script:alert(1)>)", "<p><a href=\"\">x</a></p>\n"},
        {"[x](https://ok.example/a?b=1&c=2)",
         "<p><a href=\"https://ok.example/a?b=1&amp;c=2\">x</a></p>\n"},
        {"<javascript:alert(1)>", "<p><a href=\"\">javascript:alert(1)</a></p>\n"},
        {"<a@b.example>", "<p><a href=\"mailto:a@b.example\">a@b.example</a></p>\n"},
        {"[x][r]\n\n[r]: vbscript:x", "<p><a href=\"\">x</a></p>\n"},
        {"![p](data:image/png;base64,AA)",
         "<p><img src=\"data:image/png;base64,AA\" alt=\"p\"></p>\n"},
        {"![p](data:image/svg+xml,x)", "<p><img src=\"\" alt=\"p\"></p>\n"},
        {"[x](data:image/png,x)", "<p><a href=\"\">x</a></p>\n"},
        {"[[javascript:alert(1)]]",
         "<p><x-wikilink data-target=\"\">javascript:alert(1)</x-wikilink></p>\n"},
        {"[[Page]]", "<p><x-wikilink data-target=\"Page\">Page</x-wikilink></p>\n"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(render(std::string(r.md) + "\n", HTML_SAFE), r.html) << r.md;
    // Verbatim entities are decoded by the browser, so they are judged decoded.
    EXPECT_EQ(render("[x](&#106;avascript:alert(1))\n", HTML_SAFE | HTML_VERBATIM_ENTITIES),
              "<p><a href=\"\">x</a></p>\n");
}

TEST(SafeRender, AttributesAndValues) {
    // Names that are not on the list vanish completely, here onclick and style. The rest are
    // written as id, entries in source order, then class, wherever ".c" and "#intro" stood in the
    // braces.
    EXPECT_EQ(
        render("*a*{onclick=alert(1) style=x .c #intro data-k=v aria-label=l lang=en}\n",
               HTML_SAFE),
        "<p><em id=\"intro\" data-k=\"v\" aria-label=\"l\" lang=\"en\" class=\"c\">a</em></p>\n");
    // Compare the two outcomes: a clobbering id is left out altogether, while lang and title keep
    // their names and lose their values. The title falls because of "-->", not because of its
    // quote or brackets.
    EXPECT_EQ(render("[a]{#cookie lang=javascript:x title='\"--><b>'}\n", HTML_SAFE),
              "<p><span lang=\"\" title=\"\">a</span></p>\n");
    EXPECT_EQ(render("![a --> b](x.png \"t]>\")\n", HTML_SAFE),
              "<p><img src=\"x.png\" alt=\"\" title=\"\"></p>\n");
    // Alt text is the plain text of the image's content, so the emphasis leaves just "b". "->" is
    // no breakout sequence and is merely escaped.
    EXPECT_EQ(render("![a -> *b*](x.png)\n", HTML_SAFE),
              "<p><img src=\"x.png\" alt=\"a -&gt; b\"></p>\n");
}

TEST(SafeRender, Components) {
    // A refused name turns into a neutral element that records it in data-component: a span for an
    // inline component, a div for a block one. The content is kept in both cases.
    EXPECT_EQ(render(":script[alert(1)] :my-el[x]{onclick=y} :em[ok]\n", HTML_SAFE),
              "<p><span data-component=\"script\">alert(1)</span> <my-el>x</my-el> "
              "<em>ok</em></p>\n");
    // The author's "data-component=y" must not replace the value written by the renderer, so
    // "iframe" stands. The YAML props pass through the same filter as the braces: onload is
    // dropped and id is kept.
    EXPECT_EQ(
        render("::iframe{src=javascript:x data-component=y}\n---\nonload: x\nid: a\n---\nb\n::\n",
               HTML_SAFE),
        "<div data-component=\"iframe\" id=\"a\">\n<p>b</p>\n</div>\n");
    EXPECT_EQ(render("::my-card\n#one\nx\n::\n", HTML_SAFE),
              "<my-card>\n<div data-template=\"one\" hidden>\n<p>x</p>\n</div>\n</my-card>\n");
    // A name that is neither allowed nor a custom-element name is kept as data.
    EXPECT_EQ(render("::note\nx\n::\n", HTML_SAFE),
              "<div data-component=\"note\">\n<p>x</p>\n</div>\n");
}

TEST(SafeRender, UnchangedWhereNothingIsUnsafe) {
    // Each construct here has to be one that HTML_SAFE leaves alone. "::my-note" has a hyphen for
    // that reason; "::note" would become a div in safe mode.
    const char* docs[] = {
        "# Title\n\n- [x] done\n- [ ] open\n\n| a | b |\n|:-|-:|\n| 1 | 2 |\n",
        "> [!WARNING]\n> careful\n\n```js\nlet a = 1 < 2;\n```\n\n$x^2$ and $$y$$\n",
        "[link](https://a.example \"T\") ![img](i.png){.w} **b**{#k} [s]{.c}\n",
        "::my-note Hi {.x}\n---\ndata-a: 1\n---\nbody\n::\n",
    };
    for (const char* md : docs) {
        // The two modes are compared with each other, not with fixed text, so a change of markup
        // that affects both alike needs no edit here.
        EXPECT_EQ(render(md, HTML_SAFE), render(md, 0)) << md;
        EXPECT_EQ(render(md, HTML_SAFE | HTML_FULL_DOCUMENT), render(md, HTML_FULL_DOCUMENT)) << md;
    }
}

TEST(SafeRender, HealAndMetaCombine) {
    // The source ends inside the destination, so RENDER_HEAL has to complete the link. What it
    // completes must still go through the URL check, and the raw tag must still be escaped.
    std::string out =
        render("<img src=x onerror=alert(1)> [a](javascript:x", HTML_SAFE | uint32_t(RENDER_HEAL));
    EXPECT_EQ(out.find("<img"), std::string::npos) << out;
    EXPECT_EQ(out.find("javascript"), std::string::npos) << out;
    std::string meta = render("![a --> b](x.png)\n\n```c\nx\n```\n", HTML_SAFE | HTML_META);
    // The diverted alt text is not counted twice in the code-block offsets.
    std::string html = meta.substr(0, meta.find('\0'));
    // With HTML_META the output is the HTML, a NUL, then the metadata. "s" is expected to be the
    // offset of the first byte after the opening code tag, so the 25 bytes of the tag are added to
    // where it was found.
    size_t code = html.find("<code class=\"language-c\">") + strlen("<code class=\"language-c\">");
    EXPECT_NE(meta.find("\"s\":" + std::to_string(code) + ","), std::string::npos) << meta;
}

TEST(SafeRender, ParseStoppedInsideAnImageKeepsTheOutput) {
    // The alt text is diverted while the image is open; a render that ends
    // there must hand what came before to the caller and free the rest.
    HtmlDriver d(HTML_SAFE);
    LinkDetail img = {};
    img.href = d.attr("x.png");
    d.enter(BLOCK_P).span(SPAN_IMG, &img).text("alt");
    // The markup up to the opening quote of alt had already gone to the real output. The text
    // "alt" was still diverted, so it does not appear, and no quote or closing tag is added.
    EXPECT_EQ(d.finish(-1), "<p><img src=\"x.png\" alt=\"");
    EXPECT_EQ(d.finished_result, -1);
}

}  // namespace

// Each value is judged as the browser will see it, after every change the
// writer makes: NUL dropped, controls dropped, tab and line feed as spaces,
// the fixed "language-" prefix in front.
TEST(SafeRender, ValuesJudgedAsWritten) {
    struct Row {
        const char* name;
        // A std::string, not a pointer, so that lit() can supply sources with real NUL bytes. The
        // YAML row does without lit(): its source holds a backslash and a "0", which become a NUL
        // when the YAML string is read.
        std::string markdown;
        uint32_t flags;
        const char* html;
    };
    const uint32_t SAFE = HTML_SAFE, VERBATIM = HTML_SAFE | HTML_VERBATIM_ENTITIES;
    // Where the prefix matters: "->" alone would pass, but "language-" in front of it gives
    // "language-->", which ends a comment. A refused fence language loses the whole class
    // attribute, whereas other refused values are left empty. Some literals are split after a hex
    // escape because the next character, such as the "a" after "\xBF", would be read as part of
    // the escape.
    const std::vector<Row> rows = {
        {"NUL inside a clobbering id", lit("*x*{#coo\0kie}\n"), SAFE, "<p><em>x</em></p>\n"},
        {"NUL inside a comment end in a title", lit("[x]{title=\"--\0>\"}\n"), SAFE,
         "<p><span title=\"\">x</span></p>\n"},
        {"NUL inside a comment end in a class", lit("*x*{.--\0>}\n"), SAFE,
         "<p><em class=\"\">x</em></p>\n"},
        {"NUL inside a component label", lit("::my-card a-\0->b\nx\n::\n"), SAFE,
         "<my-card title=\"\">\n<p>x</p>\n</my-card>\n"},
        {"NUL in YAML props",
         "::my-card\n---\nid: \"coo\\0kie\"\ntitle: \"</scr\\0ipt>\"\n---\nx\n::\n", SAFE,
         "<my-card title=\"\">\n<p>x</p>\n</my-card>\n"},
        {"fence language closing a script", "```</script>\nx\n```\n", SAFE,
         "<pre><code>x\n</code></pre>\n"},
        {"fence language closing a comment", "```a-->\nx\n```\n", SAFE,
         "<pre><code>x\n</code></pre>\n"},
        {"fence language closing a comment with the prefix", "```->\nx\n```\n", SAFE,
         "<pre><code>x\n</code></pre>\n"},
        {"fence language kept when harmless", "```c++\nx\n```\n", SAFE,
         "<pre><code class=\"language-c++\">x\n</code></pre>\n"},
        {"U+FEFF before a scheme", "[x](&#xFEFF;javascript:alert(1))\n", VERBATIM,
         "<p><a href=\"\">x</a></p>\n"},
        {"U+202F before a scheme", "[x](&#x202F;javascript:alert(1))\n", VERBATIM,
         "<p><a href=\"\">x</a></p>\n"},
        {"U+FEFF before an image scheme", "![x](&#xFEFF;javascript:alert(1))\n", VERBATIM,
         "<p><img src=\"\" alt=\"x\"></p>\n"},
        {"U+FEFF in a word attribute",
         "*x*{width=\"\xEF\xBB\xBF"
         "a:b\"}\n",
         SAFE, "<p><em width=\"\">x</em></p>\n"},
        {"upper-case DATA image", "![x](<DATA:image/png;base64,iVBORw0KGgo=>)\n", SAFE,
         "<p><img src=\"\" alt=\"x\"></p>\n"},
        {"lower-case data image", "![x](<data:image/png;base64,iVBORw0KGgo=>)\n", SAFE,
         "<p><img src=\"data:image/png;base64,iVBORw0KGgo=\" alt=\"x\"></p>\n"},
        {"escape control in a value", "*x*{lang='\x1b'}\n", SAFE, "<p><em lang=\"\">x</em></p>\n"},
        {"tab, line feed and C1 in a value",
         "*x*{title='a\tb\nc\xC2\x85"
         "d'}\n",
         SAFE, "<p><em title=\"a b cd\">x</em></p>\n"},
        // Invalid UTF-8 (the binding and the CLI repair it first): dropping
        // the control between must not pair 0xC2 with 0x8C into U+008C.
        {"a stray lead byte before a control",
         "*x*{title='a\xC2\x01\x8C"
         "b'}\n",
         SAFE,
         "<p><em title=\"a\x8C"
         "b\">x</em></p>\n"},
        {"control reference written verbatim", "[x](/u \"t&#27;x\")\n", VERBATIM,
         "<p><a href=\"/u\" title=\"tx\">x</a></p>\n"},
        {"other references stay verbatim", "[x](/u \"&copy;&#9;\")\n", VERBATIM,
         "<p><a href=\"/u\" title=\"&copy; \">x</a></p>\n"},
        {"control reference in alt text", "![a&#27;b](/i.png)\n", VERBATIM,
         "<p><img src=\"/i.png\" alt=\"ab\"></p>\n"},
        {"control in alt text",
         "![a\x1b"
         "b](/i.png)\n",
         SAFE, "<p><img src=\"/i.png\" alt=\"ab\"></p>\n"},
        {"control in a destination",
         "[x](</a\x7f"
         "b>)\n",
         SAFE, "<p><a href=\"/ab\">x</a></p>\n"},
    };
    // Two checks for each row: the exact HTML, then a scan of the output in which line feed is the
    // one byte allowed below 0x20. Controls outside that range, such as 0x7F and the C1 set, are
    // covered by the exact comparison.
    for (const Row& r : rows) {
        std::string out = render(r.markdown, r.flags);
        EXPECT_EQ(out, r.html) << r.name;
        // Nothing the filter drops reaches any attribute value.
        for (char c : out) EXPECT_FALSE(uint8_t(c) < 0x20 && c != '\n') << r.name;
    }
    // Without HTML_SAFE nothing of this changes.
    EXPECT_EQ(render("```a-->\nx\n```\n", 0),
              "<pre><code class=\"language-a--&gt;\">x\n</code></pre>\n");
    // The same source gives lang="" in the table above; here the control byte is written through
    // as it is.
    EXPECT_EQ(render("*x*{lang='\x1b'}\n", 0), "<p><em lang=\"\x1b\">x</em></p>\n");
}

TEST(SafeRender, ClassesMergeAndTheFirstIdWins) {
    // Merging classes and keeping the first id are rules of the attribute writer, not of the safe
    // filter, so both modes must give identical output.
    for (uint32_t flags : {0u, uint32_t(HTML_SAFE)}) {
        EXPECT_EQ(render("*x*{.a class=b}\n", flags), "<p><em class=\"a b\">x</em></p>\n");
        EXPECT_EQ(render("*x*{#a #b id=c}\n", flags), "<p><em id=\"a\">x</em></p>\n");
        // Classes keep their source order, "b c" before "a", while the id moves to the front
        // although it was written last.
        EXPECT_EQ(render("[x]{class='b c' .a #i}\n", flags),
                  "<p><span id=\"i\" class=\"b c a\">x</span></p>\n");
    }
}
