// The terminal renderer entry (ANSI escape sequences) and its renderer flags.
#pragma once

#include <cstdint>

#include "render/common/entry.h"

enum AnsiFlags : uint32_t {
    ANSI_PLAIN = 0x4,              // no escape sequence of any kind
    ANSI_META = 0x8,               // append NUL and the code-block position list
    ANSI_SHOW_URLS = 0x10,         // " (destination)" after a link's text
    ANSI_SHOW_FRONTMATTER = 0x20,  // write front matter, dimmed, instead of hiding it
    ANSI_URL_REFS = 0x40,  // link and image destinations as numbered references after each block
    ANSI_TOC = 0x4000,     // a paragraph of only "[[toc]]" becomes a list of the headings
};

int render_ansi(const char* input, uint32_t size, OutputFn output, void* userdata,
                uint32_t parse_flags, uint32_t render_flags);

// The same with the call's options as one record (hooks included).
int render_ansi_call(const char* input, uint32_t size, OutputFn output, void* userdata,
                     const CallOptions* options);
