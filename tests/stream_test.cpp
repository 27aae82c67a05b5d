// Stream core: the boundaries the block phase finds, the hold-back rules,
// definitions written back as lines, and allocation-free round trips.
#include "render/stream/stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "heal/heal.h"
#include "parser/boundary.h"
#include "parser/parser.h"
#include "render/html/html.h"
#include "render/stream/holdback.h"

namespace {

// Checks the streaming layer from three sides: where find_block_boundaries reports blocks as
// final, how much text stream_hold_back lets through, and whether a document pushed in pieces
// through RenderStream adds up to the output of one render_html call. Found gathers what the
// boundary visitor is handed, so that a test can compare offsets or definition text after the
// call. run_stream keeps the call order of the stream, init, pushes, one end, free, and rebuilds
// the output from the reset and append fields of each result.
struct Found {
    std::vector<uint32_t> offsets;
    std::string defs;
};

int collect(const BoundaryVisit* v, void* userdata) {
    Found* f = static_cast<Found*>(userdata);
    f->offsets.push_back(v->offset);
    f->defs.append(v->defs, v->defs_size);
    return 0;
}

Found boundaries(std::string_view text) {
    Found f;
    EXPECT_EQ(
        find_block_boundaries(text.data(), uint32_t(text.size()), MODULE_PARSE_FLAGS, collect, &f),
        0);
    return f;
}

// An offset counts the bytes up to and including the line that ends the block, blank line
// included: in "a\nb\n\nc\n" it is 5, where c starts. In "- a\n\nb\n\nc" the list gets no offset
// of its own at 5, although b closes it; the one offset, 8, comes when that paragraph has ended
// too.
TEST(StreamBoundaries, WhereBlocksAreFinal) {
    struct Case {
        const char* name;
        std::string_view text;
        std::vector<uint32_t> offsets;
    } cases[] = {
        {"paragraph ends at a blank line", "a\nb\n\nc\n", {5}},
        {"paragraph without its blank line is open", "a\nb\n", {}},
        {"heading ends on its line", "# h\nb\n", {4}},
        {"list stays open over blank lines", "- a\n\n- b\n\n", {}},
        {"list closed by a paragraph that ended", "- a\n\nb\n\nc", {8}},
        {"quote open for lazy lines", "> a\n", {}},
        {"fence open", "```\nx\n\n", {}},
        {"fence closed", "```\nx\n```\n", {10}},
        {"indented code spans blank lines", "    a\n\n    b\n", {}},
        {"html block to its blank line", "<div>\nx\n\ny", {9}},
        {"table ends at a blank line", "|a|\n|-|\n|1|\n\n", {13}},
        {"front matter open", "---\nk: v\n", {}},
        {"front matter closed", "---\nk: v\n---\n", {13}},
        {"incomplete last line is not filed", "a\n\nb", {3}},
        {"a final carriage return may be half of a line break", "a\n\r", {}},
        {"crlf", "a\r\n\r\nb", {5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(boundaries(c.text).offsets, c.offsets);
    }
}

TEST(StreamBoundaries, DefinitionsWrittenBackAsLines) {
    Found f =
        boundaries("[a]: /u\n[b]: <x y> 'it \"q\"'\n[c]:\n/v\n(p\nq)\n[d]: /w \"t\\\"\" \n\nx\n\n");
    // The definition spread over four lines comes back with its destination next to the label, its
    // title in double quotes instead of parentheses and the title's second line indented by four
    // spaces. The others keep their quotes and brackets; [d] loses its trailing space.
    EXPECT_EQ(f.defs, "[a]: /u\n[b]: <x y> 'it \"q\"'\n[c]: /v \"p\n    q\"\n[d]: /w \"t\\\"\"\n");
    // Read back, the lines define the same labels.
    std::string doc = f.defs + "\n[a] [b] [c] [d]\n";
    std::string want =
        "[a]: /u\n[b]: <x y> 'it \"q\"'\n[c]:\n/v\n(p\nq)\n[d]: /w \"t\\\"\"\n\n[a] [b] [c] [d]\n";
    // got comes from the rewritten lines and expected from the original spelling, so the new
    // quotes and indentation must not show in the HTML.
    std::string got, expected;
    auto out = [](const char* b, uint32_t n, void* u) {
        static_cast<std::string*>(u)->append(b, n);
    };
    render_html(doc.data(), uint32_t(doc.size()), out, &got, MODULE_PARSE_FLAGS, 0);
    render_html(want.data(), uint32_t(want.size()), out, &expected, MODULE_PARSE_FLAGS, 0);
    EXPECT_EQ(got, expected);
}

// What is held back depends on context: a trailing ** is withheld in a paragraph but shown inside
// an open fence, and "&am" waits for its semicolon. A UTF-8 sequence that is cut short is withheld
// whole, so "a \xF0\x9F\x98" keeps 2 of its 5 bytes.
TEST(StreamHoldBack, Cases) {
    struct Case {
        std::string_view text;
        std::string_view shown;
    } cases[] = {
        {"Here is **", "Here is "},
        {"a ~~", "a "},
        {"Use `", "Use "},
        {"a\\", "a"},
        {"a\\\\", "a\\\\"},
        {"x &am", "x "},
        {"x &amp;", "x &amp;"},
        {"A [link](http://ex", "A [link"},
        {"A [link](http://ex) and", "A [link](http://ex) and"},
        {"text\n- ", "text\n"},
        {"1.", ""},
        {"> - ", ""},
        {"> quote", "> quote"},
        {"| a | b |\n|---|", "| a | b |\n"},
        {"a\n---", "a\n---"},
        {"```\ncode **", "```\ncode **"},
        {"cost $5 $", "cost $5 $"},
        {"done\n", "done\n"},
        {"caf\xC3", "caf"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"\xE2\x80", ""},
        {"a \xF0\x9F\x98", "a "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        uint32_t keep = stream_hold_back(c.text.data(), uint32_t(c.text.size()));
        EXPECT_EQ(c.text.substr(0, keep), c.shown);
    }
}

// Streams text in chunks of `chunk` bytes; returns the view after end().
std::string run_stream(std::string_view text, uint32_t chunk, uint32_t flags, int* resets) {
    RenderStream s;
    stream_init(&s, render_html, HTML_SKIP_BOM, 0, MODULE_PARSE_FLAGS, flags);
    std::string out;
    *resets = 0;
    // Runs one turn past the text to make the end call: 5 bytes in chunks of 3 give i = 0, 3 and
    // 6, where the second part is clipped to 2 bytes and the third turn calls stream_end. chunk
    // must not be 0, or i would never advance.
    for (size_t i = 0;; i += chunk) {
        StreamResult r;
        bool last = i >= text.size();
        std::string_view part = last ? std::string_view() : text.substr(i, chunk);
        int rc =
            last ? stream_end(&s, &r) : stream_push(&s, part.data(), uint32_t(part.size()), &r);
        EXPECT_EQ(rc, 0);
        // A reset voids what was appended before, so the clear has to come before this result's
        // own append is added.
        if (r.reset) {
            (*resets)++;
            out.clear();
        }
        out.append(r.append.data ? r.append.data : "", r.append.size);
        if (last) {
            // Only append is collected in out, so a tail left over at the end would be missing
            // from the returned text.
            EXPECT_EQ(r.tail.size, 0u);
        }
        // Both buffers belong to the caller and r is new on each turn, so they are released here,
        // before the break; free accepts null.
        free(r.append.data);
        free(r.tail.data);
        if (last) break;
    }
    stream_free(&s);
    return out;
}

TEST(Stream, EndResultIsTheWholeRender) {
    std::string text =
        "\xEF\xBB\xBF---\nk: v\n---\n# T\n\npara [x]\n\n- a\n- b\n\n[x]: /u\n\nend\n";
    std::string whole;
    render_html(
        text.data(), uint32_t(text.size()),
        [](const char* b, uint32_t n, void* u) { static_cast<std::string*>(u)->append(b, n); },
        &whole, MODULE_PARSE_FLAGS, HTML_SKIP_BOM);
    // A chunk of 1 splits the three-byte byte order mark over three pushes, while 1000 is longer
    // than the text and sends it in one push. No resets may occur, so the output has to grow by
    // appending alone.
    for (uint32_t chunk : {1u, 3u, 20u, 1000u}) {
        SCOPED_TRACE(chunk);
        int resets = 0;
        EXPECT_EQ(run_stream(text, chunk, HTML_SKIP_BOM, &resets), whole);
        EXPECT_EQ(resets, 0);
    }
}

TEST(Stream, PushAfterEndFails) {
    RenderStream s;
    stream_init(&s, render_html, HTML_SKIP_BOM, 0, MODULE_PARSE_FLAGS, 0);
    StreamResult r;
    ASSERT_EQ(stream_end(&s, &r), 0);
    EXPECT_EQ(stream_push(&s, "x", 1, &r), -1);
    // r still held the result of stream_end, so this checks that the failed push cleared the
    // pointer and left nothing to free.
    EXPECT_EQ(r.append.data, nullptr);
    EXPECT_EQ(stream_end(&s, &r), -1);
    stream_free(&s);
}

// A highlight hook that counts its calls, fails on the code "bad\n" and
// otherwise replaces the code with its length.
struct Highlighter {
    int calls;
    std::string result;
};

int count_highlight(void* userdata, HookText code, HookText, HookText, HookText* out) {
    Highlighter* h = static_cast<Highlighter*>(userdata);
    h->calls++;
    if (std::string_view(code.data, code.size) == "bad\n") return HOOK_FAILED;
    h->result = "<b>" + std::to_string(code.size) + "</b>";
    *out = HookText{h->result.data(), uint32_t(h->result.size())};
    return HOOK_REPLACE;
}

// Streams `text` in chunks with heading ids and the highlight hook; the
// output, or "failed" when a call failed.
std::string run_hooked(const std::string& text, uint32_t chunk, Highlighter* h,
                       int* resets = nullptr) {
    RenderStream s;
    stream_init(&s, render_html, HTML_SKIP_BOM, 0, MODULE_PARSE_FLAGS, HTML_HEADING_IDS);
    stream_use_hooks(&s, render_html_pooled, 1);
    s.hooks = RenderHooks{};
    s.hooks.userdata = h;
    s.hooks.highlight = count_highlight;
    std::string out;
    for (size_t i = 0;; i += chunk) {
        bool last = i >= text.size();
        StreamResult r;
        int rc = last ? stream_end(&s, &r)
                      : stream_push(&s, text.data() + i,
                                    uint32_t(std::min<size_t>(chunk, text.size() - i)), &r);
        if (rc != 0) {
            EXPECT_EQ(r.append.data, nullptr) << "nothing appended by a failed call";
            out = "failed";
            break;
        }
        if (r.reset && resets) ++*resets;
        out.resize(r.reset ? size_t(r.keep_bytes) : out.size());
        out.append(r.append.data ? r.append.data : "", r.append.size);
        free(r.append.data);
        free(r.tail.data);
        if (last) break;
    }
    stream_free(&s);
    return out;
}

TEST(Stream, HeadingIdsAndHighlightMatchTheWholeRender) {
    // Repeated headings across parts, a definition that reaches back into a
    // heading (a reset, renders of the whole text) and code blocks.
    // More than a kilobyte between the use and the definition: the heading
    // is final before the definition comes.
    std::string filler;
    for (int i = 0; i < 120; i++) filler += "para graph " + std::to_string(i) + "\n\n";
    const std::string text = "# a\n\n```js\nx < 1\n```\n\n# a\n\n# [b][r]\n\n# b\n\n" + filler +
                             "```\nmid\n```\n\n[r]: /u\n\n    code\n\n# a\n\n# b\n\n```\nlast\n```";
    Highlighter whole_hl = {};
    RenderHooks hooks = {};
    hooks.userdata = &whole_hl;
    hooks.highlight = count_highlight;
    const CallOptions options = {
        .render_flags = HTML_HEADING_IDS, .parse_flags = MODULE_PARSE_FLAGS, .hooks = &hooks};
    std::string whole;
    render_html_call(
        text.data(), uint32_t(text.size()),
        [](const char* b, uint32_t n, void* u) { static_cast<std::string*>(u)->append(b, n); },
        &whole, &options);
    ASSERT_NE(whole.find("id=\"a-2\""), std::string::npos);
    for (uint32_t chunk : {1u, 7u, 1000u}) {
        SCOPED_TRACE(chunk);
        Highlighter h = {};
        int resets = 0;
        EXPECT_EQ(run_hooked(text, chunk, &h, &resets), whole);
        EXPECT_EQ(resets, chunk < 1000 ? 1 : 0);
        EXPECT_EQ(h.calls, whole_hl.calls) << "one call per code block";
    }
    for (const char* bad : {"p\n\n```\nbad\n```\n\nq\n", "p\n\n```\nbad\n"}) {
        Highlighter h = {};
        EXPECT_EQ(run_hooked(bad, 3, &h), "failed");
    }
}

}  // namespace

namespace {

// What streaming a text in 20-byte chunks cost, by the stream's own work
// counter (bytes read by its block scans, heals and renders), and what it
// handed out.
struct Fed {
    uint64_t work;
    uint64_t sent;   // bytes of append, counting what resets dropped
    uint64_t whole;  // bytes of the whole render
};

Fed feed(const std::string& text) {
    RenderStream s;
    stream_init(&s, render_html, HTML_SKIP_BOM, 0, MODULE_PARSE_FLAGS, 0);
    Fed f = {};
    std::string out;
    for (size_t i = 0;; i += 20) {
        bool last = i >= text.size();
        StreamResult r;
        int rc = last ? stream_end(&s, &r)
                      : stream_push(&s, text.data() + i,
                                    uint32_t(std::min<size_t>(20, text.size() - i)), &r);
        EXPECT_EQ(rc, 0);
        if (rc != 0) break;
        out.resize(r.reset ? size_t(r.keep_bytes) : out.size());
        out.append(r.append.data ? r.append.data : "", r.append.size);
        f.sent += r.append.size;
        free(r.append.data);
        free(r.tail.data);
        if (last) break;
    }
    f.work = s.work;
    stream_free(&s);
    std::string whole;
    auto to_string = [](const char* b, uint32_t n, void* u) {
        static_cast<std::string*>(u)->append(b, n);
    };
    render_html(text.data(), uint32_t(text.size()), to_string, &whole, MODULE_PARSE_FLAGS, 0);
    EXPECT_EQ(out, whole) << "the stream ends with the whole render";
    f.whole = whole.size();
    return f;
}

// Under the address sanitizer, whose allocator hands out fresh pages for
// every tail copied out, the sizes are a tenth: the ratio is the same test.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kGrowthScale = 10;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr size_t kGrowthScale = 10;
#else
constexpr size_t kGrowthScale = 1;
#endif
#else
constexpr size_t kGrowthScale = 1;
#endif

std::string repeat_to(size_t bytes, std::string (*piece)(size_t i)) {
    std::string t;
    for (size_t i = 0; t.size() < bytes; i++) t += piece(i);
    return t;
}

}  // namespace

// Documents made of short blocks, and the definition shapes, cost work
// linear in their size: ten times the text at most 15 times the work. The
// bytes handed out stay within twice the final output and 64 kB.
TEST(StreamGrowth, LinearInTheText) {
    struct Shape {
        const char* name;
        std::string (*piece)(size_t i);
    };
    const Shape shapes[] = {
        {"short paragraphs",
         [](size_t i) { return "Some *text* number " + std::to_string(i) + ".\n\n"; }},
        {"sections",
         [](size_t i) {
             return "## Part " + std::to_string(i) +
                    "\n\nA [link](/u) and `code`.\n\n- a\n- b\n\n```\nx\n```\n\n";
         }},
        {"definitions first, then uses",
         [](size_t i) {
             // Definitions of 1000 labels, then their uses, one block each.
             return i < 1000 ? "[d" + std::to_string(i) + "]: /u" + std::to_string(i) + "\n\n"
                             : "see [d" + std::to_string(i % 1000) + "]\n\n";
         }},
        {"uses first, definitions at each page's end",
         [](size_t i) {
             std::string p = std::to_string(i);
             std::string t = "# Page " + p + "\n\nSee [r" + p + "].\n\n";
             for (int k = 0; k < 60; k++) t += "Filler text of the page.\n\n";
             return t + "[r" + p + "]: /r" + p + "\n\n";
         }},
        // One open list: its complete items are kept, only the last one is
        // rendered again.
        {"one long list", [](size_t) { return std::string("- a\n"); }},
        {"one long numbered list",
         [](size_t i) { return std::to_string(i + 1) + ". item *" + std::to_string(i) + "*\n"; }},
        {"one long loose list", [](size_t) { return std::string("- a\n\n"); }},
        // One open paragraph of plain lines, one open fenced code block:
        // their earlier lines are kept.
        {"one long paragraph of lines",
         [](size_t i) { return std::string(i % 7 ? "some words here,\n" : "and more: x.\n"); }},
        {"one fenced code block",
         [](size_t i) { return std::string(i == 0 ? "```js\n" : "  x < y && *z*\n"); }},
        {"one long quote", [](size_t) { return std::string("> a\n"); }},
        {"one table",
         [](size_t i) { return std::string(i == 0 ? "| a | b |\n|---|---|\n" : "| c | *d* |\n"); }},
        {"one paragraph of one line", [](size_t) { return std::string("a "); }},
        {"a list of items of lines and blocks",
         [](size_t i) {
             return i == 0 ? std::string("* a\n")
                           : "* a [link](/u) and\n  more *text*\n\n  ```\n  code\n  ```\n";
         }},
    };
    for (const Shape& shape : shapes) {
        Fed small = feed(repeat_to(100 * 1024 / kGrowthScale, shape.piece));
        Fed large = feed(repeat_to(1024 * 1024 / kGrowthScale, shape.piece));
        EXPECT_LE(large.work, 15 * small.work)
            << shape.name << ": " << small.work << " then " << large.work;
        for (const Fed& f : {small, large})
            EXPECT_LE(f.sent, 2 * f.whole + 65536)
                << shape.name << ": " << f.sent << " for " << f.whole;
    }
}

namespace {

void append_to(const char* b, uint32_t n, void* u) {
    static_cast<std::string*>(u)->append(b, n);
}

std::string html_of(std::string_view text, uint32_t parse_flags) {
    std::string out;
    render_html(text.data(), uint32_t(text.size()), append_to, &out, parse_flags, 0);
    return out;
}

// Streams text in 20-byte chunks checking the documented rule at every
// step: the view holds the final text rendered, and the tail is the healed
// shown text rendered after it. Returns the resets.
int stream_checked(const std::string& text, uint32_t parse_flags) {
    RenderStream s;
    stream_init(&s, render_html, HTML_SKIP_BOM, 0, parse_flags, 0);
    std::string view;
    int resets = 0;
    for (size_t i = 0; i < text.size(); i += 20) {
        StreamResult r;
        uint32_t n = uint32_t(std::min<size_t>(20, text.size() - i));
        EXPECT_EQ(stream_push(&s, text.data() + i, n, &r), 0);
        resets += r.reset;
        view.resize(r.reset ? size_t(r.keep_bytes) : view.size());
        view.append(r.append.data ? r.append.data : "", r.append.size);
        std::string tail(r.tail.data ? r.tail.data : "", r.tail.size);
        free(r.append.data);
        free(r.tail.data);
        std::string final_text = text.substr(0, s.final_end);
        EXPECT_EQ(view, html_of(final_text, parse_flags)) << "at " << i + n;
        std::string shown;
        heal_markdown(text.data() + s.final_end, s.shown_end - s.final_end, append_to, &shown,
                      parse_flags);
        std::string whole = html_of(final_text + shown, parse_flags);
        EXPECT_EQ(view + tail, whole) << "at " << i + n;
        if (view + tail != whole) break;
    }
    StreamResult r;
    EXPECT_EQ(stream_end(&s, &r), 0);
    resets += r.reset;
    view.resize(r.reset ? size_t(r.keep_bytes) : view.size());
    view.append(r.append.data ? r.append.data : "", r.append.size);
    free(r.append.data);
    free(r.tail.data);
    EXPECT_EQ(view, html_of(text, parse_flags));
    stream_free(&s);
    return resets;
}

}  // namespace

// Footnotes are numbered by their references anywhere and their section
// follows the last block: from the first "[^" on nothing becomes final
// before the end, so each step renders as the whole text would.
TEST(StreamFootnotes, ExactAtEveryStep) {
    const uint32_t flags = MODULE_PARSE_FLAGS | PARSE_FOOTNOTES;
    std::string filler;
    for (int i = 0; i < 60; i++) filler += "Some filler text of the page.\n\n";
    const std::string docs[] = {
        "Intro.\n\nRef[^1] here.\n\n" + filler + "[^1]: The note.\n\n" + filler +
            "Again[^2] and[^1].\n\n[^2]: two\n    more\n\nEnd.\n",
        "[^a]: defined first\n\n" + filler + "- item[^a]\n- item\n\n" + filler +
            "> q[^b]\n\n[^b]: b\n",
    };
    for (const std::string& doc : docs) {
        SCOPED_TRACE(doc.substr(0, 40));
        EXPECT_EQ(stream_checked(doc, flags), 0);
    }
}

// A long open list streams exactly at every step while its kept items
// grow: tight, loose from a later item on, ordered, items ending in open
// fences, with a definition inside.
TEST(StreamOpenList, ExactAtEveryStep) {
    auto repeat = [](const std::string& piece, int n) {
        std::string t;
        for (int i = 0; i < n; i++) t += piece;
        return t;
    };
    const std::string docs[] = {
        repeat("- a *b*\n", 60),
        repeat("- a\n", 40) + "\n" + repeat("- b\n", 40),
        repeat("7) item\n   more\n", 40),
        repeat("- a\n  ```\n  code\n", 30) + "after\n",
        repeat("* [x] task `c`\n", 30) + "* [r]: /u\n" + repeat("* [r]\n", 30),
        repeat("- a\n  - b\n", 40) + "\n\n- c\n",
    };
    for (const std::string& doc : docs) {
        SCOPED_TRACE(doc.substr(0, 40));
        stream_checked(doc, MODULE_PARSE_FLAGS);
    }
}
