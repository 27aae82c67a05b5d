// The two groups of heal passes, run in order on one HealBuffer.
#pragma once

#include "heal/heal_buffer.h"

// Passes 0 to 4: trailing space, list items starting with ">" and a number,
// a half-typed tag at the end, the setext guard, links and images.
void heal_structural_repairs(HealBuffer* b);

// Passes 5 to 13: the closers of "***", "**", "__", "*", "_", code spans,
// "~~", "$$" and code fences, appended in that order.
void heal_close_delimiters(HealBuffer* b);
