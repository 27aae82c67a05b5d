// State of the inline phase kept in the ParserContext and reused from block
// to block.
#pragma once

#include <cstdint>

struct InlineState {
    int unused;
};
