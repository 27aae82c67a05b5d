// The open/closing tag recogniser shared by HTML blocks and inline raw HTML.
#pragma once

#include <cstdint>

#include "parser/context.h"

// Whether a complete open or closing tag starts at `off` ("<") and its ">"
// lies before `limit`; *after receives the offset after ">". With lines
// (line_count > 0, `line` the index of the line holding `off`) the tag may
// continue over the following lines, a line break acting as whitespace;
// without lines it must lie within the rest of the document.
bool match_html_tag(ParserContext* ctx, const BlockLine* lines, uint32_t line_count, uint32_t line,
                    uint32_t off, uint32_t limit, uint32_t* after);
