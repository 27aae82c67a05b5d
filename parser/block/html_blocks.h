// HTML block start and end conditions.
#pragma once

#include <cstdint>

#include "parser/context.h"
#include "parser/html_tag.h"

// The start conditions of an HTML block; 0 is none. Conditions up to
// HTML_START_CDATA end on the line holding their terminator, which belongs
// to the block; the two tag conditions end before the next blank line.
enum HtmlStart : uint8_t {
    HTML_START_NONE = 0,
    HTML_START_RAW_TEXT = 1,     // "<pre", "<script", "<style", "<textarea"
    HTML_START_COMMENT = 2,      // "<!--"
    HTML_START_PROCESSING = 3,   // "<?"
    HTML_START_DECLARATION = 4,  // "<!" and a letter
    HTML_START_CDATA = 5,        // "<![CDATA["
    HTML_START_BLOCK_TAG = 6,    // a block-level tag name
    HTML_START_ANY_TAG = 7,      // any complete tag alone on its line; interrupts no paragraph
};

// Whether the block of start condition `type` ends at its blank line, which
// then is not part of it.
constexpr bool html_start_ends_at_blank(int type) {
    return type == HTML_START_BLOCK_TAG || type == HTML_START_ANY_TAG;
}

// The HtmlStart of an HTML block whose "<" is at `off`, or HTML_START_NONE.
int html_block_start(ParserContext* ctx, uint32_t off);

// `type` when the line from `off` to `end` (its line end, which the caller
// has found already) satisfies that type's end condition, else 0; *stop
// receives where the search stopped.
int html_block_end(ParserContext* ctx, int type, uint32_t off, uint32_t end, uint32_t* stop);
