// `vorn --stream`: reads standard input (or a file) as it arrives and keeps
// a live rendering on the terminal: final blocks are written once, only the
// lines of the open tail that changed are erased and redrawn. Off a
// terminal the output is written when the input ends, the exact whole render.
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

// The one-shot options of a stream: --to (by the same default as a one-shot
// render), the renderer options by name or --flags, --dialect or
// --parse-flags, one input. Returns 0, or -1 after printing the usage error.
int stream_args(const CliOptions* o, StreamArgs* a) {
    const OutputFormat* out = o->format ? o->format : default_format(o);
    a->format = find_stream_format(out->name);
    a->parse_flags = o->parse_flags;
    a->path = o->input_count ? o->inputs[0] : nullptr;
    if (!a->format) {
        fprintf(stderr, "vorn: --stream renders ansi, html or text, not %s\n", out->name);
        return -1;
    }
    if (o->output || o->out_dir || o->input_count > 1) {
        fputs("vorn: --stream reads one input and writes standard output\n", stderr);
        return -1;
    }
    if (resolve_render_flags(o, out, &a->flags) || resolve_width(o, out, &a->flags)) return -1;
    if (a->flags & a->format->refused_flags) {
        fputs("vorn: --stream cannot use options that wrap or count the whole output\n", stderr);
        return -1;
    }
    return 0;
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

struct TerminalSize {
    uint32_t width, height;
};

TerminalSize terminal_size() {
    winsize ws = {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0)
        return {ws.ws_col, ws.ws_row};
    return {80, 24};
}

void put(const char* p, uint32_t n) {
    if (n) fwrite(p, 1, n, stdout);
}

// Writes the style and hyperlink sequences (SGR, OSC) of p[0, n) after a
// style reset, which leaves the terminal in the state writing p left.
void replay_styles(const char* p, uint32_t n) {
    put("\x1b[0m", 4);
    for (uint32_t i = 0; i + 1 < n; i++) {
        if (p[i] != 0x1b) continue;
        uint32_t j = i + 2;
        if (p[i + 1] == '[') {
            while (j < n && !(uint8_t(p[j]) >= 0x40 && uint8_t(p[j]) <= 0x7e)) j++;
            if (j < n && p[j] == 'm') put(p + i, j + 1 - i);
        } else if (p[i + 1] == ']') {
            while (j < n && p[j] != '\a' && !(p[j] == 0x1b && j + 1 < n && p[j + 1] == '\\')) j++;
            if (j < n) j += p[j] == '\a' ? 0 : 1;
            if (j < n) put(p + i, j + 1 - i);
        } else {
            continue;
        }
        i = j;
    }
}

// The terminal view. What was appended stays; of the tail on screen only
// the lines from the first that changes are erased (cursor up over their
// rows, clear to the end of the screen) and written again, so a long open
// block (a code block being typed) costs its last lines, not all of them.
struct View {
    bool live;           // standard output is a terminal
    OutputBuffer whole;  // everything appended since the last reset
    OutputBuffer shown;  // the tail on screen
};

// Redraws the screen from its top: what scrolled off cannot be taken back.
void redraw(View* v, const StreamResult* r) {
    put("\x1b[0m\x1b[H\x1b[2J", 11);
    put(v->whole.data, v->whole.size);
    put(r->tail.data, r->tail.size);
}

void show(View* v, const StreamResult* r) {
    if (r->reset) v->whole.size = 0;
    output_buffer_append(r->append.data, r->append.size, &v->whole);
    if (!v->live) return;
    TerminalSize term = terminal_size();
    // The new text after the final output shown before: the newly final
    // part, then the tail. What it shares with the tail on screen, up to a
    // line start, stays on screen.
    OutputBuffer next = {};
    output_buffer_append(r->append.data, r->append.size, &next);
    output_buffer_append(r->tail.data, r->tail.size, &next);
    uint32_t same = 0;
    uint32_t limit = v->shown.size < next.size ? v->shown.size : next.size;
    while (same < limit && v->shown.data[same] == next.data[same]) same++;
    while (same > 0 && v->shown.data[same - 1] != '\n') same--;
    uint32_t up = rows_moved(v->shown.data + same, v->shown.size - same, term.width);
    if (r->reset || next.failed || up >= term.height) {
        redraw(v, r);
    } else {
        char move[32];
        int m = snprintf(move, sizeof move, "\r\x1b[%uA", up);
        if (up > 0) put(move, uint32_t(m));
        put("\r\x1b[J", 4);
        replay_styles(next.data, same);
        put(next.data + same, next.size - same);
    }
    free(next.data);
    v->shown.size = 0;
    output_buffer_append(r->tail.data, r->tail.size, &v->shown);
    fflush(stdout);
}

void result_free(StreamResult* r) {
    free(r->append.data);
    free(r->tail.data);
}

}  // namespace

int stream_main(const CliOptions* o) {
    StreamArgs a = {};
    if (stream_args(o, &a) != 0) return 2;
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
    View view = {isatty(STDOUT_FILENO) != 0, {}, {}};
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
    free(view.shown.data);
    stream_free(&s);
    if (file) fclose(file);
    if (fflush(stdout) != 0 && status == 0) {
        fprintf(stderr, "vorn: cannot write output: %s\n", strerror(errno));
        status = 1;
    }
    return status;
}
