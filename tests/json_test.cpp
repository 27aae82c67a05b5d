// The JSON writer: string escaping with UTF-8 repair, the number and value
// checks, and comma placement through nesting.
#include "render/common/json.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/capture.h"

namespace {

// Runs one input through json_escape and returns what reached the sink. The length is passed on
// its own, so inputs holding a zero byte go through whole. The flush comes before the read because
// the writer may still hold bytes back.
std::string escaped(const std::string& in) {
    Capture sink;
    Writer w;
    writer_init(&w, capture_output, &sink);
    json_escape(&w, in.data(), uint32_t(in.size()));
    writer_flush(&w);
    return sink.bytes;
}

TEST(JsonEscape, ShortFormsControlsAndUtf8) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain text", "plain text"},
        {"q\"b\\", "q\\\"b\\\\"},
        {std::string("\b\t\n\f\r", 5), "\\b\\t\\n\\f\\r"},
        {std::string("\x01\x1f\0", 3), "\\u0001\\u001f\\u0000"},
        {"\x7f", "\x7f"},
        {"caf\xC3\xA9 \xE2\x98\xBA \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x98\xBA \xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) EXPECT_EQ(escaped(c.in), c.out) << c.in;
}

// Bytes that begin a valid sequence but don't finish it share one U+FFFD; a byte that can't
// continue the sequence starts a new one. E2 98 followed by "z" gives one replacement and keeps
// the "z". In E0 80 80 the first 80 can't follow E0, so each of the three bytes gets its own.
TEST(JsonEscape, InvalidUtf8BecomesReplacementPerMaximalSubpart) {
    const std::string R = "\xEF\xBF\xBD";
    struct Case {
        std::string in, out;
    } cases[] = {
        {"a\x80z", "a" + R + "z"},                 // stray continuation
        {"\xC3", R},                               // truncated at the end
        {"\xE2\x98z", R + "z"},                    // truncated inside
        {"\xC0\xAF", R + R},                       // overlong lead
        {"\xE0\x80\x80", R + R + R},               // overlong three-byte
        {"\xED\xA0\x80", R + R + R},               // encoded surrogate
        {"\xF4\x90\x80\x80", R + R + R + R},       // past U+10FFFF
        {"\xFF\xFE", R + R},                       // never valid
        {"\xF0\x9F\x98", R},                       // one subpart, one U+FFFD
        {"\xE2\x98\xBA\xE2", "\xE2\x98\xBA" + R},  // valid then truncated
    };
    for (const Case& c : cases) EXPECT_EQ(escaped(c.in), c.out) << testing::PrintToString(c.in);
}

// Every length around the sixteen-byte blocks, every position of a byte
// that needs work: the block scan must find it wherever it sits.
TEST(JsonEscape, BlockScanFindsEveryPosition) {
    // Forty bytes make two full blocks and a tail of eight, so the special byte lands in a first
    // block, a later block and the leftover bytes.
    for (uint32_t len = 1; len <= 40; len++) {
        for (uint32_t at = 0; at < len; at++) {
            for (char special : {'"', '\x01', '\\'}) {
                std::string in(len, 'a');
                in[at] = special;
                std::string want(at, 'a');
                want += special == '"' ? "\\\"" : special == '\\' ? "\\\\" : "\\u0001";
                want += std::string(len - at - 1, 'a');
                ASSERT_EQ(escaped(in), want) << len << " " << at;
            }
            // 0xFF takes the invalid UTF-8 path instead of the escape path, and the run of plain
            // bytes after it must still be copied whole.
            std::string utf8(len, 'a');
            utf8[at] = '\xff';
            ASSERT_EQ(escaped(utf8),
                      std::string(at, 'a') + "\xEF\xBF\xBD" + std::string(len - at - 1, 'a'));
        }
    }
}

// Digits are required on both sides of the point and after the exponent sign. The leading blank in
// " 1" is refused here, though json_is_value takes blanks around a value.
TEST(JsonChecks, Numbers) {
    for (const char* ok : {"0", "-0", "42", "-7", "3.14", "1e3", "1E+3", "2.5e-7"})
        EXPECT_TRUE(json_is_number(ok, uint32_t(strlen(ok)))) << ok;
    for (const char* bad : {"", "-", "+1", "007", ".5", "1.", "-.5", "1e", "0x1F", "1,0", " 1"})
        EXPECT_FALSE(json_is_number(bad, uint32_t(strlen(bad)))) << bad;
}

// The text must be exactly one value: "1 2" and "[1]]" fail on what follows the first. Inside
// strings, a raw control byte, broken UTF-8 and an unknown escape are each refused.
TEST(JsonChecks, Values) {
    for (const char* ok : {"5", "[1,2]", " {\"a\": [true, null, \"x\\u00e9\"]} ", "\"\"", "[]",
                           "{}", "[[[]]]", "false"})
        EXPECT_TRUE(json_is_value(ok, uint32_t(strlen(ok)))) << ok;
    for (const char* bad : {"", "abc", "[1,]", "{\"a\"}", "{a:1}", "[1", "1 2", "\"\x01\"",
                            "\"\xC3\"", "'x'", "tru", "[1]]", "{\"a\":1,}", "\"\\x\""})
        EXPECT_FALSE(json_is_value(bad, uint32_t(strlen(bad)))) << bad;
    // JSON_MAX_DEPTH is itself an accepted depth; one more bracket around it is refused.
    std::string deep(JSON_MAX_DEPTH, '['), shallow(JSON_MAX_DEPTH - 1, '[');
    deep += std::string(JSON_MAX_DEPTH, ']');
    shallow += std::string(JSON_MAX_DEPTH - 1, ']');
    EXPECT_TRUE(json_is_value(shallow.data(), uint32_t(shallow.size())));
    EXPECT_TRUE(json_is_value(deep.data(), uint32_t(deep.size())));
    std::string deeper = "[" + deep + "]";
    EXPECT_FALSE(json_is_value(deeper.data(), uint32_t(deeper.size())));
}

TEST(JsonWriter, CommasThroughNestingAndSplicedMembers) {
    Capture sink;
    Writer w;
    writer_init(&w, capture_output, &sink);
    JsonWriter j;
    json_init(&j, &w);
    json_begin_object(&j);
    json_key_lit(&j, "a");
    json_begin_array(&j);
    json_value_u32(&j, 1);
    json_begin_object(&j);
    json_end_object(&j);
    json_value_null(&j);
    json_begin_array(&j);
    json_value_bool(&j, true);
    json_value_bool(&j, false);
    json_end_array(&j);
    json_end_array(&j);
    // Spliced members arrive already written, without a leading comma; the writer adds it. The
    // empty splice after it must leave the state alone, or the next key would get a second comma.
    json_members_raw(&j, "\"m\":1", 5);
    json_members_raw(&j, "", 0);
    json_key(&j, "k\"", 2);
    json_value_string(&j, "v\n", 2);
    json_end_object(&j);
    writer_flush(&w);
    EXPECT_EQ(sink.bytes, "{\"a\":[1,{},null,[true,false]],\"m\":1,\"k\\\"\":\"v\\n\"}");
}

// No braces are written in this mode, and the first key gets no comma, so the output can be placed
// between braces written elsewhere.
TEST(JsonWriter, MembersModeStartsInsideAnObject) {
    Capture sink;
    Writer w;
    writer_init(&w, capture_output, &sink);
    JsonWriter j;
    json_init_members(&j, &w);
    json_key_lit(&j, "x");
    json_value_raw(&j, "2", 1);
    json_key_lit(&j, "y");
    json_begin_array(&j);
    json_end_array(&j);
    writer_flush(&w);
    EXPECT_EQ(sink.bytes, "\"x\":2,\"y\":[]");
}

}  // namespace
