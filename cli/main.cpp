// The vorn command-line program: renders a file or standard input to
// standard output with one of the library's renderers.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/stream.h"
#include "parser/parser.h"
#include "render/common/entry.h"
#include "render/html/html.h"

namespace {

struct Target {
    const char* name;
    RenderEntry entry;
};

const Target kTargets[] = {
    {"html", render_html},
};

void write_stdout(const char* bytes, uint32_t size, void*) {
    fwrite(bytes, 1, size, stdout);
}

int usage() {
    fputs("usage: vorn [--to html] [--flags N] [--parse-flags N] [FILE]\n", stderr);
    return 2;
}

// Parses a decimal or 0x-prefixed number into *out; 0 on success.
int parse_number(const char* s, uint32_t* out) {
    char* end = nullptr;
    errno = 0;
    unsigned long long v = strtoull(s, &end, 0);
    if (errno || !end || *end || end == s || v > UINT32_MAX) return -1;
    *out = uint32_t(v);
    return 0;
}

// Reads the whole stream into a heap block; null on failure or past 4 GiB.
char* read_all(FILE* f, uint32_t* size) {
    size_t cap = 1 << 16, len = 0;
    char* buf = static_cast<char*>(malloc(cap));
    while (buf) {
        size_t n = fread(buf + len, 1, cap - len, f);
        len += n;
        if (len < cap) break;
        if (cap >= UINT32_MAX) {
            free(buf);
            return nullptr;
        }
        cap *= 2;
        char* p = static_cast<char*>(realloc(buf, cap));
        if (!p) free(buf);
        buf = p;
    }
    if (!buf || ferror(f) || len > UINT32_MAX) {
        free(buf);
        return nullptr;
    }
    *size = uint32_t(len);
    return buf;
}

}  // namespace

int main(int argc, char** argv) {
    if (cli_wants_stream(argc, argv)) return stream_main(argc, argv);
    const Target* target = &kTargets[0];
    uint32_t flags = 0, parse_flags = MODULE_PARSE_FLAGS;
    const char* path = nullptr;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (!strcmp(a, "--to") && i + 1 < argc) {
            const char* name = argv[++i];
            target = nullptr;
            for (const Target& t : kTargets)
                if (!strcmp(t.name, name)) target = &t;
            if (!target) {
                fprintf(stderr, "vorn: unknown output format: %s\n", name);
                return 2;
            }
        } else if (!strcmp(a, "--flags") && i + 1 < argc) {
            if (parse_number(argv[++i], &flags)) return usage();
        } else if (!strcmp(a, "--parse-flags") && i + 1 < argc) {
            if (parse_number(argv[++i], &parse_flags)) return usage();
        } else if (a[0] == '-' && a[1]) {
            return usage();
        } else if (!path) {
            path = a;
        } else {
            return usage();
        }
    }
    FILE* in = stdin;
    if (path && strcmp(path, "-")) {
        in = fopen(path, "rb");
        if (!in) {
            fprintf(stderr, "vorn: cannot open %s: %s\n", path, strerror(errno));
            return 1;
        }
    }
    uint32_t size = 0;
    char* text = read_all(in, &size);
    if (in != stdin) fclose(in);
    if (!text) {
        fprintf(stderr, "vorn: cannot read %s\n", path ? path : "standard input");
        return 1;
    }
    static char out_buf[1 << 16];
    setvbuf(stdout, out_buf, _IOFBF, sizeof out_buf);
    int rc = target->entry(text, size, write_stdout, nullptr, parse_flags, flags);
    free(text);
    if (fflush(stdout) != 0) {
        fprintf(stderr, "vorn: cannot write output: %s\n", strerror(errno));
        return 1;
    }
    if (rc != 0) {
        fprintf(stderr, "vorn: rendering failed (%d)\n", rc);
        return 1;
    }
    return 0;
}
