// Parser callbacks that ignore what they are given and let the parse go on,
// for tests that watch some callbacks and must fill in the others.
#pragma once

#include "parser/parser.h"

inline int ignore_block(BlockType, const void*, void*) {
    return 0;
}
inline int ignore_span(SpanType, const void*, void*) {
    return 0;
}
inline int ignore_text(TextType, const char*, unsigned, void*) {
    return 0;
}
