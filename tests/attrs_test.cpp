// Attribute-block grammar: tokens, limits and the HTML attribute form.
#include "render/common/attrs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/capture.h"

namespace {

// Feeds attribute strings to render_attributes and parse_attributes and compares the results as
// text. The html helper gathers the writer's output in a Capture and flushes before it reads the
// bytes, because the writer buffers. The dump helper flattens a parsed set into one line, so that
// a table row can state id, classes and entries together. One long input goes through both: the
// set keeps the kind of each entry, while the HTML form drops the colon of a bound key and puts
// class last.
std::string html(const std::string& attrs) {
    Capture out;
    Writer w;
    writer_init(&w, capture_output, &out);
    render_attributes(&w, attrs.data(), uint32_t(attrs.size()));
    writer_flush(&w);
    return out.bytes;
}

// The set as text: "id|class|kind:key=value ..." for compact expectations.
std::string dump(const std::string& attrs) {
    AttrSet set;
    parse_attributes(attrs.data(), uint32_t(attrs.size()), &set);
    // Without an id the pointer may be null, so an empty literal takes its place.
    std::string s = std::string(set.id ? set.id : "", set.id_size) + "|" +
                    std::string(set.class_text, set.class_size) + "|";
    for (int i = 0; i < set.entry_count; i++) {
        const AttrEntry& e = set.entries[i];
        s += std::to_string(e.kind) + ":" + std::string(e.key, e.key_size);
        // A flag must have a null value, which sets it apart from a key with an empty one: "flag"
        // dumps as "1:flag", "k=" as "0:k=".
        if (e.kind != ATTR_FLAG) {
            s += "=" + std::string(e.value, e.value_size);
        } else {
            EXPECT_EQ(e.value, nullptr);
        }
        s += " ";
    }
    return s;
}

TEST(Attributes, Tokens) {
    struct Row {
        const char* in;
        const char* set;
    };
    // Kind 0 is a key with a value, 1 a flag, 2 a key bound with a leading colon. Each entry is
    // followed by a space, the last one too. A "}" outside quotes parts tokens as a space does,
    // and only the first "=" splits, so a=b=c is key a with value b=c.
    const std::vector<Row> rows = {
        {"", "||"},
        {"#main .a .b k=v flag :n=1 q=\"x y\"", "main|a b|0:k=v 1:flag 2:n=1 0:q=x y "},
        {".a.b", "|a b|"},
        {"#a #b", "a||"},  // the first id wins
        {"id=a #b", "a||"},
        {"#a id=b ID=c", "a||"},
        {"id= #b", "b||"},             // an empty id is none
        {".a class=b .c", "|a b c|"},  // classes merge in order
        {".a class=\"b  c\" Class=d", "|a b c d|"},
        {":class=x :id=y", "||2:class=x 2:id=y "},  // bound keys stay entries
        {"#a.b", "a.b||"},
        {". # .. #}", "||"},
        {"k='a \"b\"' j=\"it's\"", "||0:k=a \"b\" 0:j=it's "},
        {"k=\"unterminated", "||0:k=unterminated "},
        {"k= j", "||0:k= 1:j "},
        {"k=", "||0:k= "},
        {"a=b=c d='x'y", "||0:a=b=c 0:d=x 1:y "},
        {"=v", "||1:v "},
        {": :=x", "||1:x "},
        {":flag", "||1:flag "},
        {"a}b .c}", "|c|1:a 1:b "},
        {"\t.x\t#y\tz ", "y|x|1:z "},
        {"k=v}rest", "||0:k=v 1:rest "},
    };
    for (const Row& r : rows) EXPECT_EQ(dump(r.in), r.set) << r.in;
}

TEST(Attributes, Limits) {
    std::string many;
    // One key more than the 32 entries a set holds: k31 is the last one kept, k32 is dropped.
    for (int i = 0; i < 33; i++) many += "k" + std::to_string(i) + "=v ";
    many += "#late";
    AttrSet set;
    parse_attributes(many.data(), uint32_t(many.size()), &set);
    EXPECT_EQ(set.entry_count, 32);
    EXPECT_EQ(std::string(set.entries[31].key, set.entries[31].key_size), "k31");
    EXPECT_EQ(std::string(set.id, set.id_size), "late");  // scanning went on in step

    // Class text never passes 511 bytes; a name that does not fit is dropped.
    std::string classes = "." + std::string(500, 'a') + " .bbbbbbbbbbbbbbbbbbbb .cc";
    parse_attributes(classes.data(), uint32_t(classes.size()), &set);
    EXPECT_LE(set.class_size, 511u);
    // 500 + 1 + 20 bytes would pass 511, so the b name is left out, but its separator stays: hence
    // two spaces before "cc".
    EXPECT_EQ(std::string(set.class_text, set.class_size), std::string(500, 'a') + "  cc");
    std::string exact = "." + std::string(511, 'x') + " .y";
    parse_attributes(exact.data(), uint32_t(exact.size()), &set);
    EXPECT_EQ(std::string(set.class_text, set.class_size), std::string(511, 'x'));
}

TEST(Attributes, Html) {
    EXPECT_EQ(html("#main .a .b k=v flag :n=1 q=\"x y\""),
              " id=\"main\" k=\"v\" flag n=\"1\" q=\"x y\" class=\"a b\"");
    EXPECT_EQ(html(".a .b"), " class=\"a b\"");
    EXPECT_EQ(html("#a #b"), " id=\"a\"");
    EXPECT_EQ(html(".a class=b"), " class=\"a b\"");
    EXPECT_EQ(html("#a #b id=c"), " id=\"a\"");
    // Quotes inside an id or class name are part of the name and get escaped; those around the
    // value of k delimit it and vanish.
    EXPECT_EQ(html("#\"x\" k='<&>' .c\"d"),
              " id=\"&quot;x&quot;\" k=\"&lt;&amp;&gt;\" class=\"c&quot;d\"");
    EXPECT_EQ(html(""), "");
}

}  // namespace
