// Extension blocks: front matter, block components with their props and
// templates, and alerts. Line recognisers, the container steps of line
// analysis that use them, and the detail records built at emission.
#pragma once

#include <cstdint>

#include "parser/block/line_scan.h"
#include "parser/context.h"

// Three or more "-" followed only by spaces up to `line_end`.
bool match_dash_fence(const ParserContext* ctx, uint32_t off, uint32_t line_end);

// "::name label {attrs}" at `off`; fills *e on success.
bool match_component_opener(const ParserContext* ctx, uint32_t off, uint32_t line_end,
                            ComponentEntry* e);

// "::" (two or more colons, no name) at `off`; *colons receives the run length.
bool match_component_closer(const ParserContext* ctx, uint32_t off, uint32_t line_end,
                            uint32_t* colons);

// "#name" at `off`; *name receives the name's range.
bool match_template_line(const ParserContext* ctx, uint32_t off, uint32_t line_end,
                         OffsetRange* name);

// "[!TYPE]" at `off`; *type receives the word's range.
bool match_alert_marker(const ParserContext* ctx, uint32_t off, uint32_t line_end,
                        OffsetRange* type);

// Line-analysis steps. Each returns 1 when it consumed the line (which is
// then LK_BLANK unless stated), 0 when the analysis goes on, -1 on failure.
int ext_component_closer(ParserContext* ctx, LineScan* s);
int ext_template_line(ParserContext* ctx, LineScan* s);
int ext_alert_marker(ParserContext* ctx, LineScan* s);
int ext_component_opener(ParserContext* ctx, LineScan* s);
// Front matter and props openers: 1 with *data set to FRONTMATTER_OF_DOCUMENT
// or FRONTMATTER_OF_PROPS when the line opens one; the line is then
// LK_FRONTMATTER.
int ext_frontmatter_opener(ParserContext* ctx, LineScan* s, uint32_t* data);
// A line while front matter is open: 1 when it is the closer.
int ext_frontmatter_closer(ParserContext* ctx, LineScan* s, uint32_t data);

// Details of component, template and alert records, from the entry index.
// An index past the table leaves all fields zero. Free after the record.
int component_detail_build(ParserContext* ctx, uint32_t index, ComponentDetail* d);
void component_detail_free(ParserContext* ctx, ComponentDetail* d);
int template_detail_build(ParserContext* ctx, uint32_t index, TemplateDetail* d);
int alert_detail_build(ParserContext* ctx, uint32_t index, AlertDetail* d);
