// Test-only driver for the differential tests: renders many documents to HTML
// in one process. Frames on stdin and stdout are a 4-byte little-endian length
// followed by that many bytes. The parser flags come from the command line: a
// number, or "module" for the module's own MODULE_PARSE_FLAGS.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render/html/html.h"

namespace {

struct Frame {
    char* data;         // output bytes of the current document
    uint32_t size;      // bytes used
    uint32_t capacity;  // bytes allocated
};

void append(const char* bytes, uint32_t size, void* userdata) {
    Frame* f = static_cast<Frame*>(userdata);
    if (f->size + size > f->capacity) {
        uint32_t cap = f->capacity + size + f->capacity / 2 + 256;
        char* grown = static_cast<char*>(realloc(f->data, cap));
        if (!grown) return;
        f->data = grown;
        f->capacity = cap;
    }
    memcpy(f->data + f->size, bytes, size);
    f->size += size;
}

int read_length(uint32_t* n) {
    unsigned char b[4];
    if (fread(b, 1, 4, stdin) != 4) return -1;
    *n = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return 0;
}

void write_length(uint32_t n) {
    unsigned char b[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                          static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
    fwrite(b, 1, 4, stdout);
}

}  // namespace

int main(int argc, char** argv) {
    uint32_t parse_flags = 0;
    if (argc > 1)
        parse_flags = strcmp(argv[1], "module") == 0 ? MODULE_PARSE_FLAGS
                                                     : uint32_t(strtoul(argv[1], nullptr, 0));
    Frame out{nullptr, 0, 0};
    uint32_t n = 0;
    while (read_length(&n) == 0) {
        char* doc = static_cast<char*>(malloc(n + 1));
        if (!doc || fread(doc, 1, n, stdin) != n) return 1;
        doc[n] = '\0';
        out.size = 0;
        // A failed render is reported as an empty frame plus a marker line.
        if (render_html(doc, n, append, &out, parse_flags, 0) != 0) {
            out.size = 0;
            append("\x01render failed\n", 15, &out);
        }
        free(doc);
        write_length(out.size);
        fwrite(out.data, 1, out.size, stdout);
        fflush(stdout);
    }
    free(out.data);
    return 0;
}
