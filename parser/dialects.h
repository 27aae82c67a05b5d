// The named dialects: the parser flag sets behind "commonmark", "gfm" and
// "default", shared by the CLI's --dialect and the module's dialect option.
#pragma once

#include <cstdint>

#include "parser/parser.h"

// GitHub-flavoured Markdown: CommonMark plus tables, strikethrough, task
// lists, the permissive (bare URL, www. and e-mail) autolinks, the tag
// filter and footnotes.
constexpr uint32_t DIALECT_GFM_FLAGS =
    PARSE_TABLES | PARSE_STRIKETHROUGH | PARSE_TASK_LISTS | PARSE_PERMISSIVE_URL_AUTOLINKS |
    PARSE_PERMISSIVE_EMAIL_AUTOLINKS | PARSE_PERMISSIVE_WWW_AUTOLINKS | PARSE_TAG_FILTER |
    PARSE_FOOTNOTES;

struct Dialect {
    const char* name;
    uint32_t parse_flags;
    const char* summary;  // one line for help texts
};

constexpr Dialect DIALECTS[] = {
    {"commonmark", 0, "plain CommonMark, no extensions"},
    {"gfm", DIALECT_GFM_FLAGS,
     "GitHub style: tables, strikethrough, task lists, bare autolinks, tag filter, footnotes"},
    {"default", MODULE_PARSE_FLAGS,
     "the gfm dialect plus math, wiki links, underline, front matter, "
     "components, attributes and alerts"},
};
