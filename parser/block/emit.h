// The emission walk over the block records, and the code block details it
// builds.
#pragma once

#include <cstdint>

#include "parser/context.h"

// Replays every record to the callbacks, then the footnote section.
// Returns 0, a callback's result or -1.
int emit_blocks(ParserContext* ctx);

// Replays the records [beg, end), those of one footnote definition whose
// opener is at `beg`, passing over the definitions inside. Returns 0, a
// callback's result or -1.
int emit_records_between(ParserContext* ctx, uint32_t beg, uint32_t end);

// Walks the records [beg, end) of a definition and the definitions inside
// it, without source ranges (the counting walk). Returns 0, a callback's
// result or -1.
int emit_records_into_footnotes(ParserContext* ctx, uint32_t beg, uint32_t end);

// Parses a highlight list ("1,3-5") from [beg, end) into a heap array.
// *out is null and *count 0 when nothing was collected. Returns 0 or -1.
int parse_highlights(ParserContext* ctx, const char* beg, const char* end, uint32_t** out,
                     uint32_t* count);

// Fills a fenced block's CodeDetail from its opening line [beg, end).
// Free with code_detail_free after the block's leave call.
int code_detail_build(ParserContext* ctx, uint32_t beg, uint32_t end, CodeDetail* d);
void code_detail_free(ParserContext* ctx, CodeDetail* d);
