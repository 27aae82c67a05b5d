// Stream inputs the fuzzer found: each is streamed as the fuzz target streams
// it, and the appended output after end() must equal the whole render.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "render/stream/formats.h"
#include "render/stream/stream.h"

namespace {

struct FuzzCase {
    const char* name;
    const char* format;
    uint32_t parse_flags;
    uint32_t chunk;
    std::string_view text;
};

void append(const char* b, uint32_t n, void* u) {
    static_cast<std::string*>(u)->append(b, n);
}

const FuzzCase kCases[] = {
    // A probe paragraph rendered behind an empty lead compared no bytes
    // through a null pointer.
    {"setext headings after indented code, ansi", "ansi", 0x657f0c, 37,
     "ding\n    foo\nHeading\n------\n    foo\n----\n"},
};

TEST(StreamFuzzCases, AppendedOutputIsTheWholeRender) {
    for (const FuzzCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const StreamFormat* f = find_stream_format(c.format);
        ASSERT_NE(f, nullptr);
        RenderStream s;
        stream_init(&s, f->entry, f->skip_bom_flag, f->separated, c.parse_flags, 0);
        std::string view;
        for (size_t i = 0;; i += c.chunk) {
            StreamResult r;
            bool last = i >= c.text.size();
            std::string_view part = last ? std::string_view() : c.text.substr(i, c.chunk);
            ASSERT_EQ(
                last ? stream_end(&s, &r) : stream_push(&s, part.data(), uint32_t(part.size()), &r),
                0);
            if (r.reset) view.resize(size_t(r.keep_bytes));
            view.append(r.append.data ? r.append.data : "", r.append.size);
            free(r.append.data);
            free(r.tail.data);
            if (last) break;
        }
        stream_free(&s);
        std::string whole;
        ASSERT_EQ(
            f->entry(c.text.data(), uint32_t(c.text.size()), append, &whole, c.parse_flags, 0), 0);
        EXPECT_EQ(view, whole);
    }
}

}  // namespace
