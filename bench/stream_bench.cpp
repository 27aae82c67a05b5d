// Native stream benchmark: streams the first N bytes of a file (cut at a
// line end) in 20-byte chunks through the HTML stream and prints the time,
// for instruction counts under callgrind (bench/stream.js prints the rest).
// Usage: stream_bench FILE BYTES
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "parser/parser.h"
#include "render/html/html.h"
#include "render/stream/stream.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        fputs("usage: stream_bench FILE BYTES\n", stderr);
        return 2;
    }
    FILE* f = fopen(argv[1], "rb");
    if (!f) return 1;
    size_t want = strtoul(argv[2], nullptr, 10);
    char* text = static_cast<char*>(malloc(want + 4096));
    size_t n = text ? fread(text, 1, want + 4096, f) : 0;
    fclose(f);
    if (n > want) {
        const void* lf = memchr(text + want, '\n', n - want);
        n = lf ? size_t(static_cast<const char*>(lf) - text) + 1 : n;
    }
    RenderStream s;
    stream_init(&s, render_html, HTML_SKIP_BOM, 0, MODULE_PARSE_FLAGS, 0);
    uint64_t out = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (size_t i = 0;; i += 20) {
        StreamResult r;
        bool last = i >= n;
        size_t len = last ? 0 : (n - i < 20 ? n - i : 20);
        if ((last ? stream_end(&s, &r) : stream_push(&s, text + i, uint32_t(len), &r)) != 0)
            return 1;
        out += r.append.size;
        free(r.append.data);
        free(r.tail.data);
        if (last) break;
    }
    double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    printf("%zu bytes in 20-byte chunks: %.1f ms, %llu bytes of output, %u resets\n", n, ms,
           static_cast<unsigned long long>(out), s.resets);
    stream_free(&s);
    free(text);
    return 0;
}
