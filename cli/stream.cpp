// `vorn --stream`: reads standard input (or a file) as it arrives and keeps
// a live rendering on the terminal: final blocks are written once, only the
// open tail is erased and redrawn. Off a terminal the output is written
// when the input ends, so that it is exactly the whole render.
#include "cli/stream.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/args.h"
#include "cli/formats.h"
#include "render/stream/formats.h"
#include "render/stream/stream.h"

namespace {

struct StreamArgs {
    const StreamFormat* format;
    uint32_t flags;
    uint32_t parse_flags;
    const char* path;  // null: standard input
};

// The one-shot options with "--stream" taken out: --to (ansi by default),
// the renderer options by name or --flags, --dialect or --parse-flags, one
// input. Returns 0, or -1 after printing the usage error.
int parse_stream_args(int argc, char** argv, StreamArgs* a) {
    char** rest = static_cast<char**>(malloc(sizeof(char*) * (size_t(argc) + 1)));
    if (!rest) return -1;
    int n = 0;
    for (int i = 0; i < argc; i++)
        if (i == 0 || strcmp(argv[i], "--stream")) rest[n++] = argv[i];
    rest[n] = nullptr;
    CliOptions o;
    int rc = parse_args(n, rest, &o);
    const OutputFormat* out = o.format ? o.format : find_format("ansi");
    if (rc == 0) {
        a->format = find_stream_format(out->name);
        a->parse_flags = o.parse_flags;
        a->path = o.input_count ? o.inputs[0] : nullptr;
        if (!a->format) {
            fprintf(stderr, "vorn: --stream renders ansi, html or text, not %s\n", out->name);
            rc = -1;
        } else if (o.output || o.out_dir || o.input_count > 1 || o.help || o.version) {
            fputs("vorn: --stream reads one input and writes standard output\n", stderr);
            rc = -1;
        } else if (resolve_render_flags(&o, out, &a->flags)) {
            rc = -1;
        } else if (a->flags & a->format->refused_flags) {
            fputs("vorn: --stream cannot use options that wrap or count the whole output\n",
                  stderr);
            rc = -1;
        }
    }
    free(o.inputs);
    free(rest);
    return rc;
}

// Terminal rows a piece of output takes from the cursor's row: visible
// characters counted per line (escape sequences skipped, a UTF-8
// character one column, a tab to the next multiple of 8), lines longer
// than the terminal wrapped. A piece ending in "\n" leaves the cursor on
// the row after it, which is not counted.
uint32_t rows_moved(const char* p, uint32_t n, uint32_t width) {
    uint32_t rows = 0;
    uint32_t col = 0;
    for (uint32_t i = 0; i < n; i++) {
        unsigned char c = uint8_t(p[i]);
        if (c == '\n') {
            rows += col == 0 ? 1 : (col + width - 1) / width;
            col = 0;
        } else if (c == 0x1b && i + 1 < n && p[i + 1] == '[') {
            i += 2;
            while (i < n && !(uint8_t(p[i]) >= 0x40 && uint8_t(p[i]) <= 0x7e)) i++;
        } else if (c == 0x1b && i + 1 < n && p[i + 1] == ']') {
            // OSC (hyperlinks): up to BEL or ESC "\".
            i += 2;
            while (i < n && p[i] != '\a' && !(p[i] == 0x1b && i + 1 < n && p[i + 1] == '\\')) i++;
            if (i < n && p[i] == 0x1b) i++;
        } else if (c == '\t') {
            col = (col / 8 + 1) * 8;
        } else if (c >= 0x20 && (c & 0xC0) != 0x80) {
            col++;
        }
    }
    if (col > 0) rows += (col - 1) / width;
    return rows;
}

uint32_t terminal_width() {
    winsize ws = {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
    return 80;
}

void put(const char* p, uint32_t n) {
    if (n) fwrite(p, 1, n, stdout);
}

// The terminal view: what was appended stays; the tail is erased (cursor
// up over its rows, clear to the end of the screen) and written again.
struct View {
    bool live;           // standard output is a terminal
    OutputBuffer whole;  // off a terminal: everything appended, written at the end
    uint32_t tail_rows;  // rows the tail on screen moved the cursor
};

void show(View* v, const StreamResult* r) {
    if (!v->live) {
        if (r->reset) v->whole.size = 0;
        output_buffer_append(r->append.data, r->append.size, &v->whole);
        return;
    }
    char move[32];
    int m = snprintf(move, sizeof move, "\r\x1b[%uA", v->tail_rows);
    if (v->tail_rows > 0) put(move, uint32_t(m));
    put("\r\x1b[J", 4);
    // A reset redraws from the top of the screen; what scrolled off cannot
    // be taken back.
    if (r->reset) put("\x1b[H\x1b[2J", 7);
    put(r->append.data, r->append.size);
    put(r->tail.data, r->tail.size);
    v->tail_rows = rows_moved(r->tail.data, r->tail.size, terminal_width());
    fflush(stdout);
}

void result_free(StreamResult* r) {
    free(r->append.data);
    free(r->tail.data);
}

}  // namespace

bool cli_wants_stream(int argc, char** argv) {
    for (int i = 1; i < argc; i++)
        if (!strcmp(argv[i], "--stream")) return true;
    return false;
}

int stream_main(int argc, char** argv) {
    StreamArgs a = {};
    if (parse_stream_args(argc, argv, &a) != 0) return 2;
    int fd = STDIN_FILENO;
    FILE* file = nullptr;
    if (a.path && strcmp(a.path, "-")) {
        file = fopen(a.path, "rb");
        if (!file) {
            fprintf(stderr, "vorn: cannot open %s: %s\n", a.path, strerror(errno));
            return 1;
        }
        fd = fileno(file);
    }
    RenderStream s;
    stream_init(&s, a.format->entry, a.format->skip_bom_flag, a.format->separated, a.parse_flags,
                a.flags);
    View view = {isatty(STDOUT_FILENO) != 0, {}, 0};
    static char buf[1 << 16];
    int status = 0;
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            fprintf(stderr, "vorn: cannot read %s: %s\n", a.path ? a.path : "standard input",
                    strerror(errno));
            status = 1;
            break;
        }
        StreamResult r;
        int rc = n == 0 ? stream_end(&s, &r) : stream_push(&s, buf, uint32_t(n), &r);
        if (rc != 0) {
            fputs("vorn: rendering failed\n", stderr);
            status = 1;
            break;
        }
        show(&view, &r);
        result_free(&r);
        if (n == 0) break;
    }
    if (!view.live && status == 0) put(view.whole.data, view.whole.size);
    free(view.whole.data);
    stream_free(&s);
    if (file) fclose(file);
    if (fflush(stdout) != 0 && status == 0) {
        fprintf(stderr, "vorn: cannot write output: %s\n", strerror(errno));
        status = 1;
    }
    return status;
}
