// The HTML renderer entry and its renderer flags.
#pragma once

#include <cstdint>

#include "render/common/entry.h"

enum HtmlFlags : uint32_t {
    HTML_VERBATIM_ENTITIES = 0x2,     // write entity references as they stand
    HTML_SKIP_BOM = 0x4,              // skip a leading UTF-8 byte-order mark
    HTML_FULL_DOCUMENT = 0x8,         // complete document, head from the front matter
    HTML_META = 0x10,                 // append NUL and the code-block position list
    HTML_SAFE = 0x20,                 // untrusted input: raw HTML as text; URLs, attributes and
                                      // component elements only through allow-lists
    HTML_HEADING_IDS = 0x1000,        // an id on every heading, from its text
    HTML_HEADING_ANCHORS = 0x2000,    // a self-link in every heading (implies ids)
    HTML_TOC = 0x4000,                // a paragraph of only "[[toc]]" becomes a table of contents
                                      // (implies ids)
    HTML_SOURCE_POSITIONS = 0x20000,  // a data-sourcepos attribute ("L:C-L:C", as cmark writes it)
                                      // on block elements, columns in UTF-16 units
};

int render_html(const char* input, uint32_t size, OutputFn output, void* userdata,
                uint32_t parse_flags, uint32_t render_flags);

// The same with the call's options as one record (hooks included).
int render_html_call(const char* input, uint32_t size, OutputFn output, void* userdata,
                     const CallOptions* options);

// The same, continuing the pool of heading ids in options->hooks->heading_ids
// when there is one (a stream's final text): the render leaves this text's
// ids in it.
int render_html_pooled(const char* input, uint32_t size, OutputFn output, void* userdata,
                       const CallOptions* options);
