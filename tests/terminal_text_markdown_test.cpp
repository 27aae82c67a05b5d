// The terminal, plain-text and Markdown renderers on inputs the fuzzers
// found, and on deep nesting; run under the sanitizers by the ASan build.
#include <gtest/gtest.h>

#include <string>

#include "render/ansi/ansi.h"
#include "render/markdown/markdown.h"
#include "render/text/text.h"
#include "support/capture.h"

namespace {

struct Case {
    const char* name;
    std::string input;
};

const Case CASES[] = {
    // An indented code block with no container: empty prefix copied into the indent.
    {"indented code at the top with ANSI_META",
     "    indented code\n\nparagraph\n\n    more code\n"},
    {"quotes nested deeper than the first frame array", std::string(200, '>') + " x\n"},
    {"lists nested deeply",
     [] {
         std::string s;
         for (int i = 0; i < 60; i++) s += std::string(size_t(i) * 2, ' ') + "- a\n";
         return s;
     }()},
    {"emphasis nested past the style stack", std::string(100, '*') + "a" + std::string(100, '*')},
    {"unclosed fence in a list in a quote", "> - ```\n>   x\n"},
};

TEST(TerminalTextMarkdown, FuzzerAndNestingCasesRender) {
    for (const Case& c : CASES) {
        for (uint32_t flags : {0u, uint32_t(ANSI_META), uint32_t(ANSI_PLAIN | ANSI_META)}) {
            Capture out;
            EXPECT_EQ(render_ansi(c.input.data(), uint32_t(c.input.size()), capture_output, &out,
                                  MODULE_PARSE_FLAGS, flags),
                      0)
                << c.name;
        }
        Capture text, md;
        EXPECT_EQ(render_text(c.input.data(), uint32_t(c.input.size()), capture_output, &text,
                              MODULE_PARSE_FLAGS, 0),
                  0)
            << c.name;
        EXPECT_EQ(render_markdown(c.input.data(), uint32_t(c.input.size()), capture_output, &md,
                                  MODULE_PARSE_FLAGS, 0),
                  0)
            << c.name;
    }
}

TEST(TerminalTextMarkdown, AnsiMetaIndentOfATopLevelIndentedBlock) {
    std::string in = "    x\n";
    Capture out;
    ASSERT_EQ(render_ansi(in.data(), uint32_t(in.size()), capture_output, &out, MODULE_PARSE_FLAGS,
                          ANSI_META),
              0);
    EXPECT_EQ(out.bytes,
              std::string("\x1b[2m  x\n\x1b[22m") + '\0' + "[{\"s\":0,\"e\":13,\"i\":\"  \"}]");
}

// Lone bytes of malformed UTF-8 (an 8-bit CSI is 0x9B) and C1 controls in
// UTF-8 become U+FFFD; well-formed text passes.
TEST(TerminalTextMarkdown, AnsiReplacesMalformedAndC1Bytes) {
    std::string in = "a\x9b[2Jb \xc2\x9b c \xc3\xa9 \xe0\x80\x9b \x7f\n";
    Capture out;
    ASSERT_EQ(render_ansi(in.data(), uint32_t(in.size()), capture_output, &out, MODULE_PARSE_FLAGS,
                          ANSI_PLAIN),
              0);
    const std::string R = "\xEF\xBF\xBD";
    EXPECT_EQ(out.bytes, "a" + R + "[2Jb " + R + " c \xc3\xa9 " + R + R + R + " " + R + "\n");
}

}  // namespace
