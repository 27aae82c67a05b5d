// The terminal side of a one-shot render: the size of the terminal on
// standard output and the pager that output taller than the screen goes
// through.
#pragma once

#include <cstdint>

struct TerminalSize {
    uint32_t columns;
    uint32_t rows;
};

// The size of the terminal on file descriptor fd; false when fd is not a
// terminal or reports no size.
bool terminal_size_of(int fd, TerminalSize* size);

// Whether the terminal is known to show OSC 8 hyperlinks, from what it
// says of itself: TERM_PROGRAM (iTerm.app, WezTerm, vscode, Hyper, ghostty),
// VTE_VERSION 5000 or later (GNOME Terminal and other VTE terminals),
// KONSOLE_VERSION, WT_SESSION (Windows Terminal) or a TERM of xterm-kitty,
// foot, alacritty or wezterm. Inside tmux or screen (TMUX, or TERM screen*
// or tmux*) it is not known, as they do not pass hyperlinks on by default.
bool terminal_shows_hyperlinks();

// Rows that text takes on a terminal `columns` wide: each line by its
// display width, lines wider than the terminal counted as the rows they wrap
// to, a last line without "\n" counted too.
uint64_t terminal_rows(const char* text, uint32_t size, uint32_t columns);

// Writes text to standard output, through the pager when it is taller than
// the screen: $PAGER run by the shell (unset: "less -R" when less is on the
// PATH; empty or "cat": none), with LESS=FRX set when LESS is unset, as git
// does. Returns 0, or the errno of a failed write to standard output (a
// pager quit early is not a failure).
int page_output(const char* text, uint32_t size, TerminalSize screen);
