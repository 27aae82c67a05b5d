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
#include "render/common/display_width.h"
#include "render/common/utf8.h"
#include "render/stream/formats.h"
#include "render/stream/holdback.h"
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

// Terminal rows a piece of output takes from the cursor's row, the cursor
// starting at column *col (left where the piece ends): columns by display width (wide characters
// two, combining marks and escape sequences none, a tab to the next multiple of 8), a character
// that does not fit on the row moving to the next one as the terminal wraps it. A piece ending in
// "\n" leaves the cursor on the row after it, which is not counted.
uint32_t rows_moved(const char* p, uint32_t n, uint32_t width, uint32_t* at) {
    uint32_t rows = 0;
    uint32_t col = *at;
    uint32_t i = 0;
    while (i < n) {
        uint32_t run = i;
        while (run < n && p[run] != '\n' && p[run] != '\t') run++;
        // Text up to the next line break or tab, a row's worth at a time.
        while (i < run) {
            uint32_t used = 0;
            uint32_t fit = display_prefix(p + i, run - i, width - col, &used);
            col += used;
            i += fit;
            if (i == run) break;
            if (fit == 0 && col == 0) {
                // Wider than the whole terminal: it takes a row of its own.
                uint32_t one = display_prefix(p + i, run - i, 2, &used);
                i += one ? one : 1;
                col = width;
            }
            rows++;
            col = 0;
        }
        if (i == n) break;
        if (p[i] == '\t') {
            col = col >= width ? width : (col / 8 + 1) * 8;
            if (col > width) col = width;
        } else {
            rows++;
            col = 0;
        }
        i++;
    }
    *at = col;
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
// The cursor never goes above the stream's first row: what was on the
// screen before vorn started stays.
struct View {
    bool live;            // standard output is a terminal
    OutputBuffer whole;   // everything appended since the last reset
    OutputBuffer shown;   // the tail on screen
    uint32_t whole_rows;  // rows `whole` took from the stream's first row
    uint32_t whole_col;   // the column it left the cursor in
    uint32_t width;       // the terminal width those were counted for
};

void count_whole(View* v, uint32_t width) {
    v->width = width;
    v->whole_col = 0;
    v->whole_rows = rows_moved(v->whole.data, v->whole.size, width, &v->whole_col);
}

// Rewrites the whole output from the stream's first row, or from the top of
// the screen once that row has scrolled away (every row on screen is then
// the stream's).
void redraw(View* v, const StreamResult* r, uint32_t rows_above, TerminalSize term) {
    put("\x1b[0m", 4);
    if (rows_above < term.height) {
        char move[32];
        int m = snprintf(move, sizeof move, "\r\x1b[%uA", rows_above);
        if (rows_above > 0) put(move, uint32_t(m));
        put("\r\x1b[J", 4);
    } else {
        put("\x1b[H\x1b[J", 6);
    }
    put(v->whole.data, v->whole.size);
    put(r->tail.data, r->tail.size);
}

void show(View* v, const StreamResult* r) {
    if (!v->live) {
        if (r->reset) v->whole.size = uint32_t(r->keep_bytes);
        output_buffer_append(r->append.data, r->append.size, &v->whole);
        return;
    }
    TerminalSize term = terminal_size();
    if (term.width != v->width) count_whole(v, term.width);
    // Where the cursor stands, in rows below the stream's first row.
    uint32_t col = v->whole_col;
    uint32_t rows_above =
        v->whole_rows + rows_moved(v->shown.data, v->shown.size, term.width, &col);
    uint32_t tail_col = v->whole_col;  // where the tail on screen starts
    if (r->reset) v->whole.size = uint32_t(r->keep_bytes);
    output_buffer_append(r->append.data, r->append.size, &v->whole);
    if (r->reset) {
        count_whole(v, term.width);
    } else {
        v->whole_rows += rows_moved(r->append.data, r->append.size, term.width, &v->whole_col);
    }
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
    col = same == 0 ? tail_col : 0;
    uint32_t up = rows_moved(v->shown.data + same, v->shown.size - same, term.width, &col);
    if (up > rows_above) up = rows_above;
    if (r->reset || next.failed || up >= term.height) {
        redraw(v, r, rows_above, term);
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
    View view = {};
    view.live = isatty(STDOUT_FILENO) != 0;
    static char buf[1 << 16];
    // Input bytes are repaired as every other path repairs them (each
    // invalid sequence one U+FFFD); a sequence a read cut waits in `input`
    // for the rest.
    OutputBuffer input = {};
    OutputBuffer repaired = {};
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
        output_buffer_append(buf, uint32_t(n), &input);
        uint32_t whole = n == 0 ? input.size : whole_characters(input.data, input.size);
        repaired.size = 0;
        utf8_repair(input.data, whole, output_buffer_append, &repaired);
        if (input.failed || repaired.failed) {
            fputs("vorn: out of memory\n", stderr);
            status = 1;
            break;
        }
        memmove(input.data, input.data + whole, input.size - whole);
        input.size -= whole;
        StreamResult r;
        int rc = repaired.size > 0 ? stream_push(&s, repaired.data, repaired.size, &r) : 0;
        if (rc == 0 && repaired.size > 0) {
            show(&view, &r);
            result_free(&r);
        }
        if (rc == 0 && n == 0) {
            rc = stream_end(&s, &r);
            if (rc == 0) {
                show(&view, &r);
                result_free(&r);
            }
        }
        if (rc != 0) {
            fputs("vorn: rendering failed\n", stderr);
            status = 1;
            break;
        }
        if (n == 0) break;
    }
    free(input.data);
    free(repaired.data);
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
