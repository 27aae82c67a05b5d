// Front matter: conversion to JSON members (typing, nesting, aliases,
// all-or-nothing failures), the pre-check and the HTML renderer's reader.
#include "render/common/frontmatter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/capture.h"

namespace {

// What one conversion gives: the returned member count and everything written to the sink.
struct Converted {
    int pairs;
    std::string json;
};

// Runs one conversion into memory. The braces are written here and not by frontmatter_to_json, so
// a conversion that adds no members still yields "{}", which is what the failure tests compare
// with.
Converted convert(const std::string& yaml) {
    Capture sink;
    Writer w;
    writer_init(&w, capture_output, &sink);
    JsonWriter j;
    json_init(&j, &w);
    json_begin_object(&j);
    int pairs = frontmatter_to_json(&j, yaml.data(), uint32_t(yaml.size()));
    json_end_object(&j);
    // The flush must come before sink.bytes is read, or bytes the writer still holds would be
    // missing from the result.
    writer_flush(&w);
    return {pairs, sink.bytes};
}

struct Case {
    const char* yaml;
    const char* members;
};

// Adds the outer braces to the expected side, so an empty members string stands for "{}".
// EXPECT_EQ lets the remaining rows run after a mismatch and prints the YAML that caused it.
void check_all(const std::vector<Case>& cases) {
    for (const Case& c : cases)
        EXPECT_EQ(convert(c.yaml).json, std::string("{") + c.members + "}") << c.yaml;
}

// Keys are written as strings with their case kept, even when they look like a number ("1") or a
// boolean ("ON"). A repeated key is not merged: x appears twice, in source order. A root that is a
// sequence gives no members.
TEST(FrontmatterToJson, Conversions) {
    check_all({
        {"title: Hello", "\"title\":\"Hello\""},
        {"n: 3\nok: yes\nx: ~", "\"n\":3,\"ok\":true,\"x\":null"},
        {"tags: [a, 'b']", "\"tags\":[\"a\",\"b\"]"},
        {"a: {b: 1, c: [true, 'x']}", "\"a\":{\"b\":1,\"c\":[true,\"x\"]}"},
        {"e: []", "\"e\":[]"},
        {"m: {}", "\"m\":{}"},
        {"v: \"1.5\"", "\"v\":\"1.5\""},
        {"- a", ""},
        {"ON: Off", "\"ON\":false"},
        {"d: 10-01-02", "\"d\":\"10-01-02\""},
        {"\"k\\\"\\x01\": 1", "\"k\\\"\\u0001\":1"},
        {"1: a", "\"1\":\"a\""},
        {"a:\nb: null\nc: NULL", "\"a\":null,\"b\":null,\"c\":null"},
        {"x: 1\ny: 2\nx: 3", "\"x\":1,\"y\":2,\"x\":3"},
    });
    // The count covers top-level members. A root that is not a mapping counts as 0, the same value
    // a failed conversion returns.
    EXPECT_EQ(convert("a: 1\nb: 2").pairs, 2);
    EXPECT_EQ(convert("- a").pairs, 0);
}

// A plain scalar goes out bare only in a form JSON also accepts, so a leading plus, leading zeros
// or a missing digit beside the point make it a string. Exponents stay strings too, although JSON
// allows them, and so do y and n, although yes is a boolean.
TEST(FrontmatterToJson, NumbersOnlyWhenJson) {
    check_all({
        {"n: [42, -7, 3.14, -0, 0.5]", "\"n\":[42,-7,3.14,-0,0.5]"},
        {"n: [+1, 007, .5, 1., -.5]", "\"n\":[\"+1\",\"007\",\".5\",\"1.\",\"-.5\"]"},
        {"n: [1e3, 0x1F, 1.2.3, -, y, n]\nm: 1,000",
         "\"n\":[\"1e3\",\"0x1F\",\"1.2.3\",\"-\",\"y\",\"n\"],\"m\":\"1,000\""},
    });
}

// Style decides before content: quoted and block scalars stay strings even when they read true or
// 42. An explicit !!str does the same for a plain 12.
TEST(FrontmatterToJson, QuotedAndBlockScalarsAreStrings) {
    check_all({
        {"s: |-\n  true", "\"s\":\"true\""},
        {"s: >-\n  42", "\"s\":\"42\""},
        {"s: |\n  a\n  b\n", "\"s\":\"a\\nb\\n\""},
        {"s: '42'\nt: \"true\"", "\"s\":\"42\",\"t\":\"true\""},
        {"s: !!str 12\nt: !!int 3", "\"s\":\"12\",\"t\":3"},
    });
}

// An alias is written out in full where it stands, using the latest anchor of that name: after &x
// 1 and &x 2, *x gives 2. The merge key "<<" is an ordinary key, so its mapping stays nested below
// it.
TEST(FrontmatterToJson, AliasesResolve) {
    check_all({
        {"a: &x 1\nb: *x", "\"a\":1,\"b\":1"},
        {"a: &x 1\nl: [*x, *x]", "\"a\":1,\"l\":[1,1]"},
        {"a: &m {k: [v]}\nb: *m", "\"a\":{\"k\":[\"v\"]},\"b\":{\"k\":[\"v\"]}"},
        {"a: &x 1\na2: &x 2\nb: *x", "\"a\":1,\"a2\":2,\"b\":2"},
        {"l: [&x a, *x]", "\"l\":[\"a\",\"a\"]"},
        {"b: &b {k: v}\nm:\n  <<: *b", "\"b\":{\"k\":\"v\"},\"m\":{\"<<\":{\"k\":\"v\"}}"},
    });
}

// Several rows put a valid a: 1 before the error. That member must vanish as well, so output
// cannot be final until the whole text has been read.
TEST(FrontmatterToJson, FailuresDropEverything) {
    for (const char* yaml : {
             "a: 1\nb: [unclosed",  // syntax error after a complete member
             "a: 1\n? [x]\n: y",    // complex key
             "a: 1\n*x : y",        // alias as a key
             "a: 1\nb: *nope",      // unknown anchor
             "a: &r [*r]",          // alias inside its own anchor
             "a: \"\\xff\" \x01",   // control byte libyaml refuses
         }) {
        Converted c = convert(yaml);
        EXPECT_EQ(c.json, "{}") << yaml;
        EXPECT_EQ(c.pairs, 0) << yaml;
    }
}

// Level 0 holds 10 scalars and each further level holds ten aliases of the one before, so a11
// would expand to 10^12 scalars from under a kilobyte of text. The expansion has to be stopped
// while it runs.
TEST(FrontmatterToJson, BillionLaughsFailsWithinTheBudget) {
    std::string yaml = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
    for (int i = 1; i < 12; i++) {
        std::string p = "*a" + std::to_string(i - 1);
        yaml += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [" + p;
        for (int k = 0; k < 9; k++) yaml += ", " + p;
        yaml += "]\n";
    }
    EXPECT_EQ(convert(yaml).json, "{}");
    // A few aliases of a small anchor are well inside the budget.
    EXPECT_EQ(convert("a: &a [1, 2]\nb: [*a, *a, *a]").json,
              "{\"a\":[1,2],\"b\":[[1,2],[1,2],[1,2]]}");
}

TEST(FrontmatterLimits, NestingAndSize) {
    // The mapping around a is a level as well, so YAML_MAX_DEPTH - 1 brackets nest exactly
    // YAML_MAX_DEPTH collections.
    std::string ok =
        "a: " + std::string(YAML_MAX_DEPTH - 1, '[') + std::string(YAML_MAX_DEPTH - 1, ']');
    std::string deep =
        "a: " + std::string(YAML_MAX_DEPTH + 1, '[') + std::string(YAML_MAX_DEPTH + 1, ']');
    EXPECT_EQ(yaml_precheck(ok.data(), uint32_t(ok.size())), 0);
    EXPECT_EQ(yaml_precheck(deep.data(), uint32_t(deep.size())), -1);
    EXPECT_EQ(convert(ok).pairs, 1);
    EXPECT_EQ(convert(deep).json, "{}");
    // Brackets in quoted scalars and comments are not nesting.
    std::string quoted = "a: '" + std::string(200, '[') + "'\nb: \"" + std::string(200, '{') +
                         "\" # " + std::string(200, '[');
    EXPECT_EQ(yaml_precheck(quoted.data(), uint32_t(quoted.size())), 0);
    EXPECT_EQ(convert(quoted).pairs, 2);
    // Block nesting deeper than the limit fails in the reader.
    std::string block;
    // Each key is indented one space more than the last, and the inclusive bound gives
    // YAML_MAX_DEPTH + 1 nested mappings.
    for (uint32_t i = 0; i <= YAML_MAX_DEPTH; i++) block += std::string(i, ' ') + "k:\n";
    EXPECT_EQ(convert(block).json, "{}");
    // The three bytes of "a: " push the text past YAML_MAX_SIZE.
    std::string big = "a: " + std::string(YAML_MAX_SIZE, 'x');
    EXPECT_EQ(yaml_precheck(big.data(), uint32_t(big.size())), -1);
}

// Callback that appends "key=value;" to the string behind ud. It reads by size, so neither part
// needs a terminating zero.
void collect(const char* key, uint32_t key_size, const char* value, uint32_t value_size, void* ud) {
    static_cast<std::string*>(ud)
        ->append(key, key_size)
        .append("=")
        .append(value, value_size)
        .append(";");
}

// Unlike the JSON conversion, pairs delivered before an error are kept. A nested value or an alias
// is skipped and reading goes on to c, while a complex key ends the reading, so c: 2 is lost.
TEST(YamlTopScalars, ScalarsInOrderNestedSkipped) {
    struct {
        const char* yaml;
        const char* pairs;
    } cases[] = {
        {"a: 1\nb: [x, {y: z}]\nc: 'q'", "a=1;c=q;"},
        {"- a", ""},
        {"a: 1\nb: [unclosed", "a=1;"},
        {"a: 1\n? [k]\n: v\nc: 2", "a=1;"},
        {"a: &x 1\nb: *x\nc: 3", "a=1;c=3;"},
    };
    for (const auto& c : cases) {
        std::string got;
        yaml_top_scalars(c.yaml, uint32_t(strlen(c.yaml)), collect, &got);
        EXPECT_EQ(got, c.pairs) << c.yaml;
    }
    // Here even the complete a: 1 is not delivered, so text nested this deeply is refused before
    // the first callback.
    std::string deep = "a: 1\nb: " + std::string(30000, '[') + std::string(30000, ']');
    std::string got;
    yaml_top_scalars(deep.data(), uint32_t(deep.size()), collect, &got);
    EXPECT_EQ(got, "");
}

}  // namespace
