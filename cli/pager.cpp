// Paging one-shot output on a terminal: measure, then hand the text to the
// pager or write it straight through.
#include "cli/pager.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render/common/display_width.h"

namespace {

// Whether a program named `name` is an executable file on the PATH.
bool on_path(const char* name) {
    const char* path = getenv("PATH");
    if (!path) return false;
    char file[4096];
    while (*path) {
        const char* end = strchr(path, ':');
        size_t n = end ? size_t(end - path) : strlen(path);
        if (n && n + strlen(name) + 2 <= sizeof file) {
            snprintf(file, sizeof file, "%.*s/%s", int(n), path, name);
            if (access(file, X_OK) == 0) return true;
        }
        if (!end) break;
        path = end + 1;
    }
    return false;
}

// The pager command, or null for none.
const char* pager_command() {
    const char* pager = getenv("PAGER");
    if (!pager) return on_path("less") ? "less -R" : nullptr;
    if (!*pager || !strcmp(pager, "cat")) return nullptr;
    return pager;
}

int write_all(FILE* f, const char* text, uint32_t size) {
    if (size && fwrite(text, 1, size, f) != size) return errno ? errno : EIO;
    return fflush(f) != 0 ? (errno ? errno : EIO) : 0;
}

}  // namespace

bool terminal_shows_hyperlinks() {
    const char* term = getenv("TERM");
    if (getenv("TMUX") || (term && (!strncmp(term, "screen", 6) || !strncmp(term, "tmux", 4))))
        return false;
    const char* program = getenv("TERM_PROGRAM");
    static const char* const PROGRAMS[] = {"iTerm.app", "WezTerm", "vscode", "Hyper", "ghostty"};
    for (const char* p : PROGRAMS)
        if (program && !strcmp(program, p)) return true;
    const char* vte = getenv("VTE_VERSION");
    if (vte && atoi(vte) >= 5000) return true;
    if (getenv("KONSOLE_VERSION") || getenv("WT_SESSION")) return true;
    static const char* const TERMS[] = {"xterm-kitty", "foot", "alacritty", "wezterm"};
    for (const char* t : TERMS)
        if (term && !strcmp(term, t)) return true;
    return false;
}

bool terminal_size_of(int fd, TerminalSize* size) {
    winsize ws = {};
    if (!isatty(fd) || ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0)
        return false;
    *size = {ws.ws_col, ws.ws_row};
    return true;
}

uint64_t terminal_rows(const char* text, uint32_t size, uint32_t columns) {
    if (columns == 0) columns = 1;
    uint64_t rows = 0;
    uint32_t start = 0;
    while (start < size) {
        const void* nl = memchr(text + start, '\n', size - start);
        uint32_t end = nl ? uint32_t(static_cast<const char*>(nl) - text) : size;
        uint32_t width = display_width(text + start, end - start);
        rows += width == 0 ? 1 : (width + columns - 1) / columns;
        start = end + 1;
    }
    return rows;
}

int page_output(const char* text, uint32_t size, TerminalSize screen) {
    const char* pager = pager_command();
    // The last row of the screen stays for the prompt.
    if (!pager || terminal_rows(text, size, screen.columns) < screen.rows) {
        return write_all(stdout, text, size);
    }
    fflush(stdout);
    setenv("LESS", "FRX", 0);
    FILE* pipe = popen(pager, "w");
    if (!pipe) return write_all(stdout, text, size);
    // The pager owns the terminal until it ends: an interrupt is its to
    // handle, and a pager quit early closes the pipe, which is no error.
    void (*old_pipe)(int) = signal(SIGPIPE, SIG_IGN);
    void (*old_int)(int) = signal(SIGINT, SIG_IGN);
    write_all(pipe, text, size);
    pclose(pipe);
    signal(SIGINT, old_int);
    signal(SIGPIPE, old_pipe);
    return 0;
}
