// The terminal, plain-text and Markdown renderers on inputs the fuzzers
// found, and on deep nesting; run under the sanitizers by the ASan build.
#include <gtest/gtest.h>

#include <string>

#include "render/ansi/ansi.h"
#include "render/ansi/ansi_internal.h"
#include "render/markdown/markdown.h"
#include "render/text/text.h"
#include "support/capture.h"

namespace {

// Feeds in-memory documents to the terminal, text and Markdown renderers and compares what reaches
// a Capture. The table of awkward inputs only has to render with status 0, while two tests pin
// exact terminal bytes. The last part runs ansi_sanitise and ansi_sanitise_uri against a plain
// loop that judges one sequence at a time, over many lengths and positions.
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
         // Item i is indented by 2 * i spaces, the column where the text of item i - 1 starts, so
         // each item nests in the one before, down to 118 spaces for i = 59.
         for (int i = 0; i < 60; i++) s += std::string(size_t(i) * 2, ' ') + "- a\n";
         return s;
     }()},
    {"emphasis nested past the style stack", std::string(100, '*') + "a" + std::string(100, '*')},
    {"unclosed fence in a list in a quote", "> - ```\n>   x\n"},
};

TEST(TerminalTextMarkdown, FuzzerAndNestingCasesRender) {
    for (const Case& c : CASES) {
        // Only the return value is checked for these flag sets, so a new row needs no expected
        // output.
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
    // The metadata follows a NUL, added as a char because a literal would end there. The end
    // offset counts escape bytes too: 4 for the opening code, 4 for the indented line, 5 for the
    // closing code, 13 in all.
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

namespace {

// The sanitiser one byte at a time, as the reference for the block scan.
std::string reference_sanitise(const std::string& in, bool uri) {
    static const char hex[] = "0123456789ABCDEF";
    const std::string R = "\xEF\xBF\xBD";
    std::string out;
    size_t i = 0;
    while (i < in.size()) {
        uint8_t c = uint8_t(in[i]);
        if ((c == '\t' || c == '\n') && !uri) {
            out += char(c);
            i++;
        } else if (c < 0x20 || c == 0x7F) {
            // Tab and newline also land here for a URI. ESC, 0x1B, picks hex[1] and hex[11] and
            // becomes "%1B".
            out += uri ? std::string{'%', hex[c >> 4], hex[c & 0xF]} : R;
            i++;
        } else if (c < 0x80) {
            out += char(c);
            i++;
        } else {
            // 0 marks bytes that cannot lead: continuations, C0 and C1 (overlong forms only), and
            // F5 upward (past U+10FFFF).
            size_t n = c >= 0xC2 && c <= 0xDF   ? 2
                       : c >= 0xE0 && c <= 0xEF ? 3
                       : c >= 0xF0 && c <= 0xF4 ? 4
                                                : 0;
            // A sequence cut off by the end of the input fails here, which keeps the reads of in[i
            // + k] and in[i + 1] below within the string.
            bool ok = n && i + n <= in.size();
            for (size_t k = 1; ok && k < n; k++) ok = (uint8_t(in[i + k]) & 0xC0) == 0x80;
            if (ok && c == 0xE0 && uint8_t(in[i + 1]) < 0xA0) ok = false;
            if (ok && c == 0xF0 && uint8_t(in[i + 1]) < 0x90) ok = false;
            if (ok && c == 0xF4 && uint8_t(in[i + 1]) > 0x8F) ok = false;
            // C2 80 to C2 9F is well-formed, so the pair is skipped whole and gives one U+FFFD, in
            // a URI too; C2 A0 passes.
            if (ok && c == 0xC2 && uint8_t(in[i + 1]) < 0xA0) {
                out += R;  // C1 control
                i += 2;
            } else if (ok) {
                out += in.substr(i, n);
                i += n;
            } else {
                // Only one byte is consumed and the next is judged afresh, so a cut-off E2 82
                // gives two U+FFFD and F4 90 80 80 gives four.
                out += R;
                i++;
            }
        }
    }
    return out;
}

std::string sanitised(const std::string& in, bool uri) {
    Capture c;
    Writer w;
    writer_init(&w, capture_output, &c);
    (uri ? ansi_sanitise_uri : ansi_sanitise)(&w, in.data(), uint32_t(in.size()));
    // The writer may still hold output, so c is read only after the flush.
    writer_flush(&w);
    return c.bytes;
}

// Every special byte or sequence at every position of texts up to 40 bytes,
// so that the 16-byte blocks and their padded rests all meet it.
TEST(TerminalTextMarkdown, SanitiserMatchesTheByteAtATimeForm) {
    const std::string specials[] = {"\x1b",
                                    "\t",
                                    "\n",
                                    "\x7f",
                                    "\x01",
                                    std::string(1, '\0'),
                                    "\xc2\x9b",
                                    "\xc2\xa0",
                                    "\xc3\xa9",
                                    "\xe2\x82\xac",
                                    "\xf0\x9f\x98\x80",
                                    "\x9b",
                                    "\xc3",
                                    "\xe2\x82",
                                    "\xe0\x80\x9b",
                                    "\xf4\x90\x80\x80",
                                    "\xed\xa0\x80"};
    for (size_t len = 0; len <= 40; len++) {
        // With at == len the special ends the input, so C3 or E2 82 is truncated; elsewhere a
        // filler b follows, which is no continuation byte. At 15, a two-byte sequence straddles
        // the first 16-byte boundary.
        for (size_t at = 0; at <= len; at++) {
            for (const std::string& sp : specials) {
                std::string in = std::string(at, 'a') + sp + std::string(len - at, 'b');
                for (bool uri : {false, true})
                    ASSERT_EQ(sanitised(in, uri), reference_sanitise(in, uri))
                        << "len " << len << " at " << at << " uri " << uri;
            }
        }
    }
}

}  // namespace
