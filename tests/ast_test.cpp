// The AST renderer: the tree and its JSON by table, the mended rules (entities,
// html_inline, whole-run comments, bound attributes) and the nesting limit.
#include "render/ast/ast.h"

#include <gtest/gtest.h>

#include <string>

#include "parser/parser.h"
#include "render/common/entry.h"
#include "support/capture.h"

namespace {

// Renders Markdown through render_ast and compares the complete output, byte for byte, with
// hand-written JSON. ast runs the renderer and hands back the return code with the collected
// bytes, doc wraps the expected nodes in the fixed outer object, and check joins the two for one
// table row. Tests of failure and of render flags call ast directly, because check expects a zero
// return code and passes no flags.
struct Rendered {
    int rc;
    std::string out;
};

// The parse flags are fixed to MODULE_PARSE_FLAGS, so flags here are render flags such as
// RENDER_HEAL. Pointer and size are passed apart, which lets a NUL inside md reach the renderer.
Rendered ast(const std::string& md, uint32_t flags = 0) {
    Capture sink;
    int rc = render_ast(md.data(), uint32_t(md.size()), capture_output, &sink, MODULE_PARSE_FLAGS,
                        flags);
    return {rc, sink.bytes};
}

// Both arguments are pasted in without their outer brackets: nodes is a comma-separated list and
// frontmatter a list of members such as "title":"T". With both empty the result is still the full
// object and its newline.
std::string doc(const std::string& nodes, const std::string& frontmatter = "") {
    return "{\"nodes\":[" + nodes + "],\"frontmatter\":{" + frontmatter + "},\"meta\":{}}\n";
}

struct Case {
    const char* name;
    // A std::string rather than a char pointer, because the NUL row needs an explicit length; a
    // plain literal would end at the NUL.
    std::string md;
    std::string nodes;
    std::string frontmatter = "";
};

// Uses EXPECT, not ASSERT, so a failing row does not hide the rows after it; the name tells which
// row failed.
void check(const Case& c) {
    Rendered r = ast(c.md);
    EXPECT_EQ(r.rc, 0) << c.name;
    EXPECT_EQ(r.out, doc(c.nodes, c.frontmatter)) << c.name;
}

TEST(AstTree, NodesFromCallbacks) {
    // Comments are elements with a null tag, and an empty one has no text child. Image alt text is
    // flattened: the emphasis in "a *b*" loses its markup, the hard break becomes a newline, and
    // an inner image gives its own alt text. The expected NUL output is split into two literals
    // because the letter b is a hex digit and would otherwise be taken into the \xBD escape.
    const Case cases[] = {
        {"emphasis", "a *b* c", R"(["p",{},"a ",["em",{},"b"]," c"])"},
        {"hard break", "a  \nb", R"(["p",{},"a",["br",{}],"b"])"},
        {"soft break", "a\nb", R"(["p",{},"a\nb"])"},
        {"inline comment", "x <!-- c --> y", R"(["p",{},"x ",[null,{}," c "]," y"])"},
        {"empty inline comment", "x <!----> y", R"(["p",{},"x ",[null,{}]," y"])"},
        {"comment block", "<!-- note -->", R"([null,{}," note "])"},
        {"html block", "<div>", R"(["html_block",{},"<div>\n"])"},
        {"image alt text", "![a *b*\\\nc](i.png)",
         R"(["p",{},["img",{"src":"i.png","alt":"a b\nc"}]])"},
        {"image in image", "![a ![b](x.png) c](i.png)",
         R"(["p",{},["img",{"src":"i.png","alt":"a b c"}]])"},
        {"code span", "`x`", R"(["p",{},["code",{},"x"]])"},
        {"fenced block", "```\nx\n```", R"(["pre",{},["code",{},"x\n"]])"},
        {"NUL", std::string("a\0b", 3),
         "[\"p\",{},\"a\xEF\xBF\xBD"
         "b\"]"},
    };
    for (const Case& c : cases) check(c);
}

TEST(AstTree, EmptyDocumentAndDeepNesting) {
    // An empty document still yields the outer object, with an empty node list.
    EXPECT_EQ(ast("").out, doc(""));
    // 300 nested quotes open more than 256 elements: the render fails and
    // writes nothing.
    Rendered deep = ast(std::string(300, '>') + " x");
    EXPECT_EQ(deep.rc, -1);
    EXPECT_EQ(deep.out, "");
    // 254 quotes and their paragraph: the root and 255 elements, the limit.
    Rendered edge = ast(std::string(254, '>') + " x");
    EXPECT_EQ(edge.rc, 0);
    // One more quote makes the root and 256 elements, one past the limit.
    Rendered over = ast(std::string(255, '>') + " x");
    EXPECT_EQ(over.rc, -1);
}

TEST(AstJson, DocumentsAndProps) {
    // The comparison is textual, so the order of keys counts. In the link row .c stands before k=v
    // in the source, yet class comes after k. A list's start is given only when it differs from 1,
    // so 0 and 2 appear. A component's inner front matter turns into props placed before its
    // class. A flag attribute gets a colon before its key and the string "true".
    const Case cases[] = {
        {"heading and task list", "# Hi\n\n- [ ] a\n- b\n",
         R"(["h1",{},"Hi"],["ul",{},["li",{"task":true,"checked":false},"a"],["li",{},"b"]])"},
        {"table", "| a |\n|:-|\n| b |",
         R"(["table",{},["thead",{},["tr",{},["th",{"align":"left"},"a"]]],["tbody",{},["tr",{},["td",{"align":"left"},"b"]]]])"},
        {"heading", "# Hi", R"(["h1",{},"Hi"])"},
        {"front matter", "---\ntitle: T\n---\nx", R"(["p",{},"x"])", R"("title":"T")"},
        {"checked task", "- [x] a", R"(["ul",{},["li",{"task":true,"checked":true},"a"]])"},
        {"ordered from 2", "2. a", R"(["ol",{"start":2},["li",{},"a"]])"},
        {"ordered from 1", "1. a", R"(["ol",{},["li",{},"a"]])"},
        {"ordered from 0", "0. a", R"(["ol",{"start":0},["li",{},"a"]])"},
        {"link attributes", "[a](u){#i .c k=v}",
         R"(["p",{},["a",{"href":"u","id":"i","k":"v","class":"c"},"a"]])"},
        {"image with title", "![a](i.png \"t\")",
         R"(["p",{},["img",{"src":"i.png","alt":"a","title":"t"}]])"},
        {"image without alt", "![](i.png)", R"(["p",{},["img",{"src":"i.png"}]])"},
        {"component",
         "::card{.x}\n---\nn: 1\n---\nbody\n::", R"(["card",{"n":1,"class":"x"},["p",{},"body"]])"},
        {"component, blank attributes",
         "::card{   }\n---\nn: 1\n---\nbody\n::", R"(["card",{"n":1},["p",{},"body"]])"},
        {"fence with language and file", "```js [f.js] {1,3} m\nx\n```",
         R"(["pre",{"language":"js","filename":"f.js","highlights":[1,3],"meta":"m"},["code",{"class":"language-js"},"x\n"]])"},
        {"flag attribute", "[a](u){hidden}", R"(["p",{},["a",{"href":"u",":hidden":"true"},"a"]])"},
        {"tab and unit separator", "a\tb\x1f", R"(["p",{},"a\tb\u001f"])"},
        {"alert", "> [!NOTE]\n> x", R"(["alert",{"type":"NOTE"},["p",{},"x"]])"},
        {"wikilink", "[[T]]", R"(["p",{},["wikilink",{"target":"T"},"T"]])"},
        {"math", "$x$", R"(["p",{},["math",{},"x"]])"},
    };
    for (const Case& c : cases) check(c);
}

TEST(AstJson, MendedRules) {
    // In "AT\&amp;T" the backslash makes the ampersand literal, so the rest is no entity and
    // "&amp;" stays as text. A component's label becomes its title prop. Bound values are kept as
    // JSON only if they parse: 5 stays a number and [1,2] an array, while 007 becomes a string
    // because a JSON number cannot have leading zeros.
    const Case cases[] = {
        // Entity references are decoded, so escaped and unescaped differ.
        {"entity in text", "AT&amp;T", R"(["p",{},"AT&T"])"},
        {"escaped entity", "AT\\&amp;T", R"(["p",{},"AT&amp;T"])"},
        {"entity in href and title", "[a](a&amp;b \"&lt;t&gt;\")",
         R"(["p",{},["a",{"href":"a&b","title":"<t>"},"a"]])"},
        {"entity in language", "```a&amp;b\nx\n```",
         R"(["pre",{"language":"a&b"},["code",{"class":"language-a&b"},"x\n"]])"},
        {"entity in attributes", "[a](u){k=&quot;v&quot; .c&amp;d}",
         R"(["p",{},["a",{"href":"u","k":"\"v\"","class":"c&d"},"a"]])"},
        {"unknown entity stays", "&bogus;", R"(["p",{},"&bogus;"])"},
        {"entity in label and meta", "::c A &amp; B {k=&lt;}\nx\n::\n\n```js &quot;m&quot;\ny\n```",
         R"(["c",{"title":"A & B","k":"<"},["p",{},"x"]],["pre",{"language":"js","meta":"\"m\""},["code",{"class":"language-js"},"y\n"]])"},
        // Raw inline HTML is its own element, one per run.
        {"inline html", "a <b>x</b>",
         R"(["p",{},"a ",["html_inline",{},"<b>"],"x",["html_inline",{},"</b>"]])"},
        {"escaped html is text", "a \\<b>x", R"(["p",{},"a <b>x"])"},
        // The comment test sees the whole run.
        {"comment over two lines", "x <!-- a\nb --> y", R"(["p",{},"x ",[null,{}," a\nb "]," y"])"},
        // Bound attributes that are not JSON become strings.
        {"bound JSON values", "[a](u){:n=5 :l='[1,2]' :s='\"q\"'}",
         R"(["p",{},["a",{"href":"u",":n":5,":l":[1,2],":s":"q"},"a"]])"},
        {"bound non-JSON", "[a](u){:x=abc :y='[1,' :z=007}",
         R"(["p",{},["a",{"href":"u",":x":"abc",":y":"[1,",":z":"007"},"a"]])"},
        // Invalid UTF-8 becomes U+FFFD.
        {"invalid UTF-8",
         "a\xff"
         "b",
         "[\"p\",{},\"a\xEF\xBF\xBD"
         "b\"]"},
    };
    for (const Case& c : cases) check(c);
}

TEST(AstEntry, FlagsAndFailures) {
    // The x may follow \xBF directly since it is no hex digit, so no split literal is needed here.
    std::string bom = "\xEF\xBB\xBFx";
    EXPECT_EQ(ast(bom, RENDER_SKIP_BOM).out, doc(R"(["p",{},"x"])"));
    // Without the flag the three mark bytes are ordinary text and stay in the paragraph.
    EXPECT_EQ(ast(bom).out, doc("[\"p\",{},\"\xEF\xBB\xBFx\"]"));
    // Healing closes the open emphasis, so the lone star opens an em element instead of staying as
    // text.
    EXPECT_EQ(ast("*a", RENDER_HEAL).out, doc(R"(["p",{},["em",{},"a"]])"));
}

}  // namespace
