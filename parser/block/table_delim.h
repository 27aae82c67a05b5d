// Recogniser of a table's delimiter row ("| :-- | --: |").
#pragma once

#include <cstdint>

#include "parser/context.h"

// Whether a delimiter row starts at byte offset `off`; *columns receives its
// cell count and *end the offset where the row ended. A row of more than 128
// cells logs "Suppressing table (column_count >128)" and is refused.
bool match_table_delimiter(ParserContext* ctx, uint32_t off, uint32_t* columns, uint32_t* end);

// Most columns a table may have.
constexpr uint32_t TABLE_MAX_COLUMNS = 128;
